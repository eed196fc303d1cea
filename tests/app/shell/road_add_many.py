#!/usr/bin/env python3
"""Adding a folder of 300 files through File > Add Existing File(s)..., as a person does.

The folder (in the road's temporary folder) holds nested folders, a file nobody may read, a link that
leads back to itself, a link to the folder above and a pipe. Checks:
- while the upload runs, its progress sheet is on the screen with what it does and a count;
- its Cancel stops the run (one upload is held back by the server so the run is still going): the sheet
  goes, and not every file reached the server;
- the whole folder added into another folder arrives in reasonable time, and the items left out are named
  on the screen when the run ends.

    road_add_many.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402

FILES = 300
# The whole add must end inside this on a loaded machine, a sanitizer build too (it took minutes once
# for the emulator's state writer; 47 s on a plain build, over two minutes under the sanitizers).
ADD_LIMIT = 360


def make_folder(root):
    """300 small files in nested folders, plus what cannot be added; returns the skipped names."""
    many = os.path.join(root, "many")
    places = ["", "d1", "d1/d1a", "d2", "d2/deep/deeper"]
    for place in places:
        os.makedirs(os.path.join(many, place), exist_ok=True)
    for number in range(FILES):
        place = places[number % len(places)]
        with open(os.path.join(many, place, "f-%03d.txt" % number), "w") as data:
            data.write("file %d\n" % number)
    skipped = ["loop", "up", "pipe"]
    os.symlink("loop", os.path.join(many, "loop"))
    os.symlink("..", os.path.join(many, "d1", "up"))
    os.mkfifo(os.path.join(many, "d2", "pipe"))
    secret = os.path.join(many, "secret.txt")
    with open(secret, "w") as data:
        data.write("not for you\n")
    os.chmod(secret, 0)
    # The superuser reads every file whatever its mode: for it the file is one more to add.
    added = FILES
    if os.geteuid() != 0:
        skipped.append("secret.txt")
    else:
        added += 1
    return many, skipped, added


def widget(session, window_name, name):
    for window in session.windows():
        if window["name"] != window_name:
            continue
        for each in window.get("widgets", []):
            if each["name"] == name:
                return each
    return None


def wait_widget(session, window_name, name, limit=60):
    found = wait_for(lambda: widget(session, window_name, name), limit)
    if not found:
        raise RoadFailure("no %s in %s on screen; windows: %s" % (name, window_name, session.summary()))
    return found


def fill_tag(session, label, value):
    """Types `value` into the Tags dialog's value field on the row of `label`."""
    dialog = [w for win, w in session.widgets() if win["name"] == "CheckinDialog"]
    caption = next((w for w in dialog if w["class"].endswith("Label") and w.get("text") == label), None)
    if not caption:
        raise RoadFailure("the Tags dialog has no %s row: %s" % (label, session.summary()))
    middle = caption["rect"][1] + caption["rect"][3] / 2
    fields = [w for w in dialog if w["class"] == "QLineEdit"]
    if not fields:
        raise RoadFailure("the Tags dialog has no value field")
    field = min(fields, key=lambda w: abs(w["rect"][1] + w["rect"][3] / 2 - middle))
    session.click(field["rect"])
    session.type(value)
    if not wait_for(lambda: any(w["class"] == "QLineEdit" and w.get("text") == value
                                for win, w in session.widgets() if win["name"] == "CheckinDialog"), 10):
        raise RoadFailure("the %s value did not take %r" % (label, value))


def choose_in_panel(session, path, expect_tags=True, tags=None):
    """File > Add Existing File(s)..., the item typed into the file panel (which selects it), the tags confirmed
    where the folder asks for them."""
    session.choose_menu("File", "Add Existing File(s)...")
    wait_widget(session, "addDocumentsPanel", "fileNameEdit")
    session.type(path)
    session.key("Return")
    # A completion list open under the name field takes the first Return. A busy machine may take seconds to
    # close the panel: a second Return sent after it closed would open the row selected in the main window.
    if not wait_for(lambda: not session.window("Choose files to add"), 10):
        session.key("Return")
    if not wait_for(lambda: not session.window("Choose files to add"), 20):
        raise RoadFailure("the file panel did not take %s: %s" % (path, session.summary()))
    # Contents and Projects ask for the tags of what is added, once the add is planned.
    if expect_tags:
        session.wait_window("^Comment and Tags$", limit=60)
        # A mandatory tag keeps OK off until it has a value.
        for label, value in (tags or {}).items():
            fill_tag(session, label, value)
        dialog = session.settled_window("^Comment and Tags$")
        ok = [w for w in dialog.get("widgets", []) if w.get("name") == "okButton"]
        if not ok:
            raise RoadFailure("the Tags dialog has no OK button: %s" % session.summary())
        session.click(ok[0]["rect"])
        if wait_for(lambda: not session.window("^Comment and Tags$"), 30):
            return
        raise RoadFailure("OK did not close the Tags dialog: %s" % session.summary())


def server_files(session, folder):
    root = session.tree_path(folder)
    return sorted(os.path.relpath(os.path.join(top, name), root)
                  for top, _, names in os.walk(root) for name in names)


def main():
    with Session(sys.argv) as session:
        source, skipped, added = make_folder(session.work)
        # Under valgrind each of the 900 requests costs the client many times as much.
        add_limit = ADD_LIMIT * (4 if session.memcheck else 1)
        session.login()

        # 1. Into Contents, with one upload held back by the server: the sheet shows, Cancel stops it.
        session.fault(method="PUT", path="/Contents/many/d2/*", action="stall", seconds=60)
        choose_in_panel(session, source)
        sheet = wait_widget(session, "progressWindow", "titleTextField")
        if sheet["text"] != "Adding files":
            raise RoadFailure("the progress sheet is titled %r" % sheet["text"])
        count = wait_for(lambda: (widget(session, "progressWindow", "countTextField") or {}).get("text"), 60)
        if not count or not re.search(r"^\d+ of \d+ done", count):
            raise RoadFailure("the progress sheet shows no count: %r" % count)
        if not widget(session, "progressWindow", "taskTextField"):
            raise RoadFailure("the progress sheet does not say what it does")
        session.screenshot("adding")
        # The folders are walked d1 (with d1a) first: the run then waits on the held upload in d2.
        before_d2 = FILES * 2 // 5
        if not wait_for(lambda: len(server_files(session, "Contents/many")) >= before_d2, add_limit):
            raise RoadFailure("the files before d2 did not reach the server: %d"
                              % len(server_files(session, "Contents/many")))
        session.click(wait_widget(session, "progressWindow", "cancelButton")["rect"])
        if not wait_for(lambda: not widget(session, "progressWindow", "titleTextField"), 30):
            raise RoadFailure("Cancel did not end the run: %s" % session.summary())
        stored = server_files(session, "Contents/many")
        if len(stored) != before_d2:
            raise RoadFailure("after Cancel the server holds %d of %d files" % (len(stored), FILES))
        if any(name.startswith("d2/") for name in stored):
            raise RoadFailure("the held-back upload was stored: %s" % stored)
        # The end of the cancelled run names what it did not send, and goes at Return.
        if not wait_for(lambda: session.find_text("not sent, the upload was cancelled"), 30):
            raise RoadFailure("the cancelled run did not say what it left out: %s" % session.summary())
        session.key("Return")
        session.wait_gone("not sent, the upload was cancelled")

        # 2. The whole folder into Projects: it arrives, and what was left out is named on the screen.
        session.control("DELETE", "faults")
        # The listing takes in the new folder first: a row clicked before that may have moved under the pointer.
        session.wait_row("^many$")
        time.sleep(1)
        session.click_row("^Projects$", double=True)
        session.wait_window("^Projects$")
        started = time.monotonic()
        choose_in_panel(session, source, tags={"Customer": "Acme"})
        _, report = session.wait_text("These items were not added", limit=add_limit)
        took = time.monotonic() - started
        for name in skipped:
            if not re.search(r"/%s: " % re.escape(name), report["text"]):
                raise RoadFailure("the report does not name %s: %r" % (name, report["text"]))
        stored = server_files(session, "Contents/Projects/many")
        if len(stored) != added:
            raise RoadFailure("the server holds %d of %d files" % (len(stored), added))
        session.screenshot("skipped")
        # Return once the alert holds the keys: a slow client (valgrind) maps it seconds before it has them.
        session.settled_window(text="These items were not added", limit=add_limit)
        session.key("Return")
        session.wait_gone("These items were not added")
        print("road_add_many: sheet with count shown, Cancel stopped the run, %d files added in %.1f s, "
              "left-out items named" % (FILES, took))
        session.quit()


if __name__ == "__main__":
    main()
