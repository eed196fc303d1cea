#!/usr/bin/env python3
"""Keys pressed at once after Back, on the real client, while the folder gone back to is read again.

In Projects the user presses F5 (the server is slow to answer), opens Meetings with Return and goes back
with Alt+Left, then with the toolbar's Back. Projects' rows of the earlier read are shown; the keys pressed
a second and more later (past the moment a "Loading..." sheet would come up) reach the list: Down, Down
selects Meetings, the answer of the read leaves it selected, and Return opens Meetings.

    road_back_keys.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402

PROJECTS = "/Contents/Projects/"


def selected(session):
    found = session.row(r"^Meetings$", view="ContentOutlineView")
    if not found:
        return None
    return [row["text"] for row in found[1]["rows"] if row.get("selected")]


def title(session):
    for window in session.windows():
        if window.get("name") == "mainWindow":
            return window.get("title")
    return None


def toolbar_back(session):
    for _, widget in session.widgets():
        if widget["class"] == "QToolButton" and widget["name"] == "backButton":
            return widget
    raise RoadFailure("the toolbar has no Back button: %s" % session.summary())


def back_and_keys(session, slow, back):
    session.click_row(r"^plan\.txt$", view="ContentOutlineView")
    # The re-read F5 asks for is held by the server; Meetings, read before, opens from what is known.
    session.fault(action="hold", method="PROPFIND", path=PROJECTS, seconds=60)
    session.key("F5")
    session.open_folder("Meetings")
    back()
    if not wait_for(lambda: title(session) == "Projects" and session.row(r"^plan\.txt$", "ContentOutlineView"),
                    10 * slow):
        raise RoadFailure("Back did not show Projects: %s" % session.summary())
    # Past the second after which a sheet would have come up over the list.
    time.sleep(1.5 * slow)
    session.key("Down", "Down")
    if not wait_for(lambda: selected(session) == ["Meetings"], 10 * slow):
        raise RoadFailure("Down, Down after Back selected %s; on the screen: %s"
                          % (selected(session), session.summary()))
    def reads():
        return sum(1 for _, method, target in session.requests() if method == "PROPFIND" and target == PROJECTS)

    before = reads()
    session.control("POST", "release", {})
    if not wait_for(lambda: reads() > before, 20 * slow):
        raise RoadFailure("the re-read of Projects was not answered: %s" % session.requests()[-10:])
    time.sleep(0.5 * slow)
    if selected(session) != ["Meetings"]:
        raise RoadFailure("the re-read's answer moved the selection to %s" % selected(session))
    session.key("Return")
    session.wait_window(r"^Meetings$", 10 * slow)


def main():
    with Session(sys.argv) as session:
        slow = 4 if session.memcheck else 1
        session.login()
        session.main_window()
        session.open_folder("Projects")
        session.wait_row(r"^plan\.txt$", view="ContentOutlineView")
        session.open_folder("Meetings")
        session.key("alt+Left")
        session.wait_window(r"^Projects$")

        back_and_keys(session, slow, lambda: session.key("alt+Left"))
        session.key("alt+Left")
        session.wait_window(r"^Projects$")
        back_and_keys(session, slow, lambda: session.click(toolbar_back(session)["rect"]))
        session.screenshot("done")


if __name__ == "__main__":
    main()
