#!/usr/bin/env python3
"""Opening a document with Return, as a person does with the settings as they come.

Downloads are off (the default). Return on plan.txt asks "You are about to open the file."; Open to View
fetches the document and opens it in its application. Then the only application for text is a terminal
program and the desktop has no terminal: Check Out takes plan.txt, and as nothing could open it the dialog
after the check-out says so and offers its folder. With plan.txt checked out and edited, an old version
opened to view from the Versions window goes to a folder of its own and the edits stay.

    road_open_to_view.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402

DOCUMENT = "/Contents/Projects/plan.txt"


def sent(session, method, target):
    return any(status.startswith("2") and m == method and t == target for status, m, t in session.requests())


def ask_and_answer(session, answer, slow):
    """Return on plan.txt; the question comes up and `answer` is clicked. A window still taking in the last
    run may miss the key: it is pressed again, as a person would."""
    for _ in range(5):
        session.click_row(r"^plan\.txt$", view="ContentOutlineView")
        session.key("Return")
        if wait_for(lambda: session.find_text(r"^You are about to open the file\.$"), 10 * slow):
            break
    session.settled_window(text=r"^You are about to open the file\.$", limit=60 * slow)
    session.screenshot("question-" + answer.split()[-1].lower())
    session.click_text("^" + answer + "$", kind="Button")


def main():
    with Session(sys.argv) as session:
        slow = 4 if session.memcheck else 1
        session.login()
        session.open_folder("Projects")

        # The viewer notes each file it is given.
        opened = os.path.join(session.work, "opened.txt")
        viewer = os.path.join(session.work, "road-open.sh")
        with open(viewer, "w") as script:
            script.write("#!/bin/sh\necho \"$1\" >> '%s'\n" % opened)
        os.chmod(viewer, 0o755)
        entry = os.path.join(session.env["XDG_DATA_HOME"], "applications", "road-viewer.desktop")

        def viewer_entry(terminal):
            with open(entry, "w") as desktop:
                desktop.write("[Desktop Entry]\nType=Application\nName=Road viewer\nExec=%s %%f\n%s"
                              "MimeType=text/plain;text/csv;application/octet-stream;\n"
                              % (viewer, "Terminal=true\n" if terminal else ""))

        def opened_files():
            return open(opened).read().split() if os.path.exists(opened) else []

        viewer_entry(False)
        ask_and_answer(session, "Open to View", slow)
        if not wait_for(lambda: sent(session, "GET", DOCUMENT), 30 * slow):
            raise RoadFailure("Open to View sent no GET of plan.txt: %s" % session.requests()[-10:])
        if not wait_for(lambda: any(path.endswith("/plan.txt") for path in opened_files()), 30 * slow):
            raise RoadFailure("plan.txt was not opened in its application: %s" % session.summary())
        if session.state().get("objects", {}).get(DOCUMENT.strip("/"), {}).get("checked_out"):
            raise RoadFailure("Open to View checked plan.txt out")

        # vim's entry, say: a program that needs a terminal the desktop does not have.
        viewer_entry(True)
        session.click_row(r"^plan\.txt$", view="ContentOutlineView")
        session.choose_menu("Document", "Check-Out to Edit (Lock)")
        if not wait_for(lambda: session.state().get("objects", {}).get(DOCUMENT.strip("/"), {})
                        .get("checked_out") == "alice", 30 * slow):
            raise RoadFailure("Check Out did not check plan.txt out")
        session.wait_text(r"No application on this computer opens this file", limit=30 * slow)
        window = session.settled_window(text=r"No application on this computer opens this file")
        session.screenshot("no-application")
        buttons = [w.get("text", "").replace("&", "") for w in window.get("widgets", [])
                   if w["class"] == "QPushButton" and w.get("enabled")]
        if "Open Folder" not in buttons:
            raise RoadFailure("the dialog offers no folder: %s" % buttons)
        session.click_text("^OK$", kind="Button")
        session.wait_gone(r"No application on this computer opens this file")
        if len(opened_files()) != 1:
            raise RoadFailure("the terminal program was started without a terminal: %s" % opened_files())

        # plan.txt is checked out and edited; an old version opened to view from its history lands beside
        # the compare copies, and the edits stay in the working copy.
        viewer_entry(False)
        copies = [os.path.join(root, name) for root, _, names in os.walk(os.path.join(session.home, "VelLox"))
                  for name in names if name == "plan.txt"]
        if len(copies) != 1:
            raise RoadFailure("expected one working copy of plan.txt, found %s" % copies)
        working = copies[0]
        with open(working, "a") as edit:
            edit.write("unsent edits\n")
        edited = open(working).read()
        session.click_row(r"^plan\.txt$", view="ContentOutlineView")
        session.choose_menu("Document", "Version History")
        history = session.settled_window(r"^Versions - plan\.txt$", limit=60 * slow)
        rows = wait_for(lambda: [row for _, widget in session.widgets(history) for row in widget.get("rows", [])
                                 if widget["class"] != "QHeaderView"], 30 * slow)
        if not rows or len(rows) < 2:
            raise RoadFailure("the history lists no old version: %s" % session.summary())
        before = len(opened_files())
        session.click(rows[-1]["rect"])
        session.key("Return")
        session.settled_window(text=r"^You are about to open the file\.$", limit=30 * slow)
        session.click_text("^Open to View$", kind="Button")
        if not wait_for(lambda: len(opened_files()) > before or session.find_text(r"Already Exists"), 30 * slow):
            raise RoadFailure("the old version was not opened: %s" % session.summary())
        if session.find_text(r"Already Exists"):
            session.screenshot("version-over-working-copy")
            raise RoadFailure("viewing an old version asked to overwrite the working copy")
        shown = opened_files()[-1]
        if os.path.realpath(shown) == os.path.realpath(working) or os.path.dirname(shown) == os.path.dirname(working):
            raise RoadFailure("the old version was put in the working copy's folder: %s" % shown)
        if not any(m == "GET" and "version=" in t for status, m, t in session.requests() if status.startswith("2")):
            raise RoadFailure("no version was fetched: %s" % session.requests()[-10:])
        if open(working).read() != edited:
            raise RoadFailure("the working copy lost its edits")
        if open(shown).read() == edited:
            raise RoadFailure("the copy shown is not the old version")
        session.screenshot("old-version-opened")
        session.quit()
    print("road_open_to_view: Open to View fetched and opened plan.txt with downloads off; a check-out "
          "without a usable application said so and offered the folder; an old version opened to view "
          "left the edited working copy alone")


if __name__ == "__main__":
    main()
