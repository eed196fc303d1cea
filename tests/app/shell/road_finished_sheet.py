#!/usr/bin/env python3
"""A run's progress sheet stays gone once its run has ended, whatever key the main window gets afterwards.

Delete on Projects/Meetings/kickoff.txt, Yes: the MOVE is done and the row goes, and the "Moving files" sheet
with it. Escape in the main window then (and again, and the window's close-box road through Ctrl+Q) must not
bring that sheet back: the finished run's sheet came back on Escape with an empty bar, its Cancel did nothing,
Escape opened it again at once, and Ctrl+Q and SIGTERM could not end the client past it.

    road_finished_sheet.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402
from road_trash_question import ask  # noqa: E402

TRASHED = "Trash/alice/Contents/Projects/Meetings/kickoff.txt"


def sheet(session):
    """The progress sheet when it is on the screen."""
    for window in session.windows():
        if window.get("name") == "progressWindow":
            return window
    return None


def trash_kickoff(session, slow):
    """Logs in, opens Projects/Meetings and moves kickoff.txt to the trash with Delete and Yes."""
    session.login()
    session.open_folder("Projects")
    session.open_folder("Meetings")
    ask(session, slow)
    session.click_text("^Yes$", kind="Button")
    if not wait_for(lambda: TRASHED in session.state().get("objects", {}), 30 * slow):
        raise RoadFailure("Yes did not move kickoff.txt into the trash: %s" % session.requests()[-8:])


def main():
    with Session(sys.argv) as session:
        slow = 4 if session.memcheck else 1
        trash_kickoff(session, slow)
        if not wait_for(lambda: not session.row(r"^kickoff\.txt$", view="ContentOutlineView")
                        and sheet(session) is None, 30 * slow):
            raise RoadFailure("the move ended and its row or sheet stayed: %s" % session.summary())

        # Escape in the main window, twice; then a key the window answers with something seen (Alt+Left goes
        # back to Projects), so that a sheet the Escapes brought back is on the screen by then.
        main = session.main_window()
        for _ in range(2):
            session.key("Escape", window=main)
        session.key("alt+Left", window=main)
        if not wait_for(lambda: session.window("^Projects$"), 30 * slow):
            raise RoadFailure("the window took no keys after Escape: %s" % session.summary())
        if sheet(session):
            session.screenshot("sheet-back")
            raise RoadFailure("Escape brought the finished run's sheet back: %s" % session.summary())

        # Ctrl+Q ends the client.
        session.quit()

    # SIGTERM ends a client that has just finished a run too.
    with Session(sys.argv) as session:
        slow = 4 if session.memcheck else 1
        trash_kickoff(session, slow)
        main = session.main_window()
        session.key("Escape", window=main)
        session.key("alt+Left", window=main)
        if not wait_for(lambda: session.window("^Projects$"), 30 * slow):
            raise RoadFailure("the window took no keys after Escape: %s" % session.summary())
        os.kill(session.pid(), signal.SIGTERM)
        try:
            session.app.wait(40 * slow)
        except subprocess.TimeoutExpired:
            raise RoadFailure("SIGTERM did not end the client after a finished run: %s" % session.summary())
        session.check_reports()
    print("road_finished_sheet: the finished move's sheet stayed gone on Escape; Ctrl+Q and SIGTERM ended the client")


if __name__ == "__main__":
    main()
