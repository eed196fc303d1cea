#!/usr/bin/env python3
"""x-vellox links handed to the running client by a second start of the program, as a desktop passes them.

Log in as alice; start the program again with a link to Contents/Projects/plan.txt: the running client shows
the document and asks "You are about to open the file."; "Open to Edit" checks it out and opens alice's copy.
Then, the window minimized, a link to the folder Contents/Projects/Meetings/ opens that folder and brings the
window back, and the link to plan.txt again opens her copy at once: she has it checked out already, so nothing
offers to lock it. Checks: every second start
hands its link over and ends with status 0, the running client lives through each link, one CHECKOUT is sent,
the copy is opened twice, the client quits with status 0 and, under memcheck, without an invalid access.

    road_link.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402

QUESTION = r"^You are about to open the file\.$"
DOCUMENT = "Contents/Projects/plan.txt"


def opened(session):
    """The files the desktop's viewer was asked to open."""
    try:
        with open(session.opened_log) as log:
            return [line.strip() for line in log if line.strip()]
    except OSError:
        return []


def record_opened_files(session):
    """The road's viewer notes each file it is given (before the client starts)."""
    session.opened_log = os.path.join(session.work, "opened.log")
    viewer = os.path.join(session.work, "road-viewer")
    with open(viewer, "w") as script:
        script.write('#!/bin/sh\nfor file in "$@"; do echo "$file" >> "%s"; done\n' % session.opened_log)
    os.chmod(viewer, os.stat(viewer).st_mode | stat.S_IXUSR)
    entry = os.path.join(session.env["XDG_DATA_HOME"], "applications", "road-viewer.desktop")
    with open(entry, "w") as desktop:
        desktop.write("[Desktop Entry]\nType=Application\nName=Road viewer\nExec=%s %%f\n"
                      "MimeType=text/plain;text/csv;application/octet-stream;\n" % viewer)


def hand_over(session, path):
    """The program started again with a link, as xdg-open starts it: it hands the link over and ends."""
    link = "x-vellox://127.0.0.1:%s/%s" % (session.port, path)
    session.note("road: second start with " + link)
    second = subprocess.run([session.client, link], env=session.env, capture_output=True, text=True,
                            timeout=60)
    if second.returncode != 0:
        raise RoadFailure("the second start with %s ended with status %d: %s"
                          % (link, second.returncode, second.stdout[-2000:] + second.stderr[-2000:]))


def still_alive(session, after):
    if not session.alive():
        raise RoadFailure("the client ended after %s (status %s)" % (after, session.app.returncode))


def minimized(session, window):
    """Whether the window is iconic, as the window manager keeps it (WM_STATE)."""
    state = subprocess.run(["xprop", "-id", str(window), "WM_STATE"], env=session.env, capture_output=True,
                           text=True).stdout
    return "Iconic" in state


def checkouts(session):
    return [target for _, method, target in session.requests()
            if method == "CHECKOUT" and target.endswith("plan.txt")]


def main():
    with Session(sys.argv) as session:
        record_opened_files(session)
        session.login()
        limit = 60 * (4 if session.memcheck else 1)

        hand_over(session, DOCUMENT)
        window = session.settled_window(text=QUESTION, limit=limit)
        buttons = [widget for widget in window.get("widgets", []) if "Button" in widget["class"]
                   and (widget.get("text") or "").replace("&", "") == "Open to Edit"]
        if not buttons:
            raise RoadFailure("the question offers no Open to Edit: %s" % session.summary())
        session.click(buttons[0]["rect"])
        session.wait_gone(QUESTION, limit=limit)
        still_alive(session, "Open to Edit")
        if not wait_for(lambda: session.state()["objects"][DOCUMENT].get("checked_out") == "alice", limit):
            raise RoadFailure("plan.txt was not checked out to alice: %s" % session.requests()[-10:])
        if not wait_for(lambda: any(path.endswith("plan.txt") for path in opened(session)), limit):
            raise RoadFailure("alice's copy of plan.txt was not opened")
        still_alive(session, "the check-out from the link")

        # Minimized, the window comes back in front for the link.
        main = session.main_window()
        session.xdotool("windowminimize", "--sync", main)
        if not wait_for(lambda: minimized(session, main), 20):
            raise RoadFailure("the main window could not be minimized for the road")
        hand_over(session, "Contents/Projects/Meetings/")
        session.wait_window(r"^Meetings$", limit=limit)
        if not wait_for(lambda: not minimized(session, main), 20):
            raise RoadFailure("the folder link left the window minimized")
        session.wait_row(r"^kickoff\.txt$", limit=limit)
        still_alive(session, "the folder link")

        # Checked out to her already: her copy opens without a question.
        hand_over(session, DOCUMENT)
        if not wait_for(lambda: len([path for path in opened(session) if path.endswith("plan.txt")]) >= 2
                        or session.find_text(QUESTION), limit):
            raise RoadFailure("the second link to plan.txt opened nothing: %s" % session.summary())
        if session.find_text(QUESTION):
            raise RoadFailure("the link asks to lock a document alice has checked out already")
        session.wait_window(r"^Projects$", limit=limit)
        still_alive(session, "the second link to plan.txt")

        session.quit()
        if len(checkouts(session)) != 1:
            raise RoadFailure("plan.txt was checked out %d times" % len(checkouts(session)))
    print("road_link: a document link asked once and checked out, a folder link opened the folder, the link "
          "to the checked-out document opened its copy without asking; quit with status 0")


if __name__ == "__main__":
    main()
