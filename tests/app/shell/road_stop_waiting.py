#!/usr/bin/env python3
""""No" to "taking a long time to respond" stops the work that waited, and the screen says what was not done.

Projects selected in Contents, Check-Out (Document menu) while the server holds the read of Projects/Meetings:
after the wait the client asks "VelLox is taking a long time to respond ... Continue Waiting?"; No must stop
the check-out there. It went on with what the cache held of the folder and ended as if whole, leaving part of
the folder checked out and the rest not. Now nothing of Projects is checked out, even once the held read has
been answered, and an alert names the folder that was not read.

    road_stop_waiting.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402

QUESTION = r"taking a long time to respond"
TOLD = r'the folder "Meetings" was not read, so nothing of this run was done'


def checked_out_below(session, folder):
    """The objects below the server folder that the stored state marks checked out."""
    prefix = folder.strip("/") + "/"
    return sorted(path for path, entry in session.state().get("objects", {}).items()
                  if path.startswith(prefix) and entry.get("checked_out"))


def main():
    with Session(sys.argv) as session:
        slow = 4 if session.memcheck else 1
        session.login()
        before = checked_out_below(session, "Contents/Projects")
        session.click_row(r"^Projects$")
        # The folder's sub-folder is read on the way: held until released, longer than the client waits.
        session.fault(action="hold", path="/Contents/Projects/Meetings", seconds=120)
        session.choose_menu("Document", "Check-Out Folder Contents to Edit (Lock)")
        # The client waits 30 s before it asks.
        session.wait_text(QUESTION, limit=90 * slow)
        session.click_text(r"^No$", kind="Button")
        session.wait_text(TOLD, limit=30 * slow)
        session.screenshot("stopped-waiting")
        session.key("Return")
        session.wait_gone(TOLD, limit=30 * slow)
        # The held read is answered; the run must not go on then.
        session.control("POST", "release")
        if wait_for(lambda: checked_out_below(session, "Contents/Projects") != before, 10 * slow):
            raise RoadFailure("the check-out went on after No: %s" % checked_out_below(session, "Contents/Projects"))
        checkouts = [line for line in session.requests() if line[1] in ("CHECKOUT", "LOCK")]
        if checkouts:
            raise RoadFailure("check-outs were sent after No: %s" % checkouts)
        # The window still answers: the folder opens.
        session.open_folder("Projects")
        session.quit()
    print("road_stop_waiting: No to waiting stopped the folder check-out, said so, and sent nothing later")


if __name__ == "__main__":
    main()
