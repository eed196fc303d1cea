#!/usr/bin/env python3
"""A question asked during a check-in comes up alone, with no frame of the run's sheet behind it.

Check out Projects/plan.txt and check it in unchanged: "File Unchanged" asks what to do. The run's progress
sheet ("Preparing File list") stood exactly behind it, a titleless frame showing round its edges; it steps
aside while the question is up. Escape leaves plan.txt checked out, and the client quits with Ctrl+Q.

    road_question_alone.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402
from road_checkin_failure import check_out_plan, checked_out_to, choose_when_enabled  # noqa: E402


def main():
    with Session(sys.argv) as session:
        slow = 4 if session.memcheck else 1
        session.login()
        check_out_plan(session)
        choose_when_enabled(session, "Document", "Check-In to Confirm Changes")
        session.settled_window(r"^File Unchanged$", limit=60 * slow)
        behind = [window for window in session.windows() if window.get("name") == "progressWindow"]
        if behind:
            session.screenshot("behind")
            raise RoadFailure("the run's sheet stands behind the question: %s" % session.summary())
        session.key("Escape")
        if not wait_for(lambda: not session.window(r"^File Unchanged$"), 30 * slow):
            raise RoadFailure("Escape did not close the question: %s" % session.summary())
        if not wait_for(lambda: not any(w.get("name") == "progressWindow" for w in session.windows()), 30 * slow):
            raise RoadFailure("the run's sheet stayed after the question ended the run: %s" % session.summary())
        if checked_out_to(session) != "alice":
            raise RoadFailure("Escape gave up the check-out")
        session.quit()
    print("road_question_alone: File Unchanged came up alone; Escape kept the check-out")


if __name__ == "__main__":
    main()
