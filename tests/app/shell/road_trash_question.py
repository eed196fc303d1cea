#!/usr/bin/env python3
"""Moving a document to the trash, as a person answers the question with the keys.

Delete on Projects/Meetings/kickoff.txt (whose folder alice's trash does not mirror yet) asks "Are you sure you
want to move 'kickoff.txt' to trash?" before anything is made in the trash: Escape answers No, no folder was
made there (no MKCOL) and the document stays. Delete again and Yes make the folder and move the document into
alice's trash on its own path.

    road_trash_question.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402

QUESTION = r"^Are you sure you want to move 'kickoff\.txt' to trash\?$"


def sent(session, method):
    return [line for line in session.requests() if line[1] == method]


def ask(session, slow):
    session.click_row(r"^kickoff\.txt$", view="ContentOutlineView")
    session.key("Delete")
    return session.settled_window(text=QUESTION, limit=60 * slow)


def main():
    with Session(sys.argv) as session:
        slow = 4 if session.memcheck else 1
        session.login()
        session.open_folder("Projects")
        session.open_folder("Meetings")

        ask(session, slow)
        session.screenshot("question")
        if sent(session, "MKCOL"):
            raise RoadFailure("folders were made in the trash before the answer: %s" % sent(session, "MKCOL"))
        session.key("Escape")
        session.wait_gone(QUESTION)
        if sent(session, "MKCOL") or sent(session, "MOVE"):
            raise RoadFailure("No changed the server: %s" % session.requests()[-6:])
        if "Contents/Projects/Meetings/kickoff.txt" not in session.state().get("objects", {}):
            raise RoadFailure("kickoff.txt is gone after No")

        ask(session, slow)
        session.click_text("^Yes$", kind="Button")
        trashed = "Trash/alice/Contents/Projects/Meetings/kickoff.txt"
        if not wait_for(lambda: trashed in session.state().get("objects", {}), 30 * slow):
            raise RoadFailure("Yes did not move kickoff.txt into the trash: %s" % session.requests()[-8:])
        session.quit()
    print("road_trash_question: Escape answered No and changed nothing; Yes moved the document to the trash")


if __name__ == "__main__":
    main()
