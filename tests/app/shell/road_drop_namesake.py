#!/usr/bin/env python3
"""Moving a document onto a folder that already holds one of its name, as a person would.

Details holds a notes.txt of its own. Drag Reviews/notes.txt onto "Details" and choose "Move" in the drop
menu: before anything is sent the client asks what will become of it ("Move files": its versions join the
history of the document there and it leaves Reviews). Escape sends nothing; a second drop answered with Return
sends nothing either (Return never removes the source); a third, answered with the "Merge" button, merges it:
Details/notes.txt holds the moved text and Reviews/notes.txt is gone. The client quits with status 0 and, under
memcheck, without an invalid access.

    road_drop_namesake.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, center, wait_for, wait_still  # noqa: E402

QUESTION = r'^"notes\.txt" is already in "Details": its versions will be added to the history of the document ' \
           r'there, and it will be removed from where it is\.$'
THEIRS = "The notes kept in Details, older and shorter.\n"


def changes(session):
    return [(method, target) for _, method, target in session.requests()
            if method in ("MOVE", "COPY", "COMBINE", "DELETE", "PUT", "CHECKIN") and "notes.txt" in target]


def drop_and_move(session, limit):
    """Drags notes.txt onto Details, chooses "Move", and returns the question once it is in front."""
    def both():
        rows = session.row(r"^notes\.txt$"), session.row(r"^Details$")
        return rows if all(rows) else None
    rows = wait_still(both, lambda rows: [found[2]["rect"] for found in rows], limit, interval=0.5)
    if not rows:
        raise RoadFailure("notes.txt and Details never held still in the listing: %s" % session.summary())
    (_, _, source), (_, _, target) = rows
    session.drag(center(source["rect"]), center(target["rect"]))
    entry = wait_for(lambda: session.popup_entry("Move"), limit)
    if not entry:
        raise RoadFailure("no drop menu after dropping notes.txt on Details: %s" % session.summary())
    session.click(entry["rect"])
    return session.settled_window(text=QUESTION, limit=limit)


def main():
    with Session(sys.argv, files={"Home/alice/Details/notes.txt": THEIRS}) as session:
        limit = 60 * (4 if session.memcheck else 1)
        mine = open(session.tree_path("Home/alice/Reviews/notes.txt")).read()
        session.login()
        session.click_row(r"^Alice$")
        session.wait_row(r"^Reviews$", limit=limit)
        session.click_row(r"^Reviews$")
        session.key("Right")

        for answer in ("Escape", "Return"):
            drop_and_move(session, limit)
            session.screenshot("question-" + answer.lower())
            if changes(session):
                raise RoadFailure("sent before the answer: %s" % changes(session))
            session.key(answer)
            session.wait_gone(QUESTION, limit=limit)
            if not session.alive():
                raise RoadFailure("the client ended after %s (status %s)" % (answer, session.app.returncode))
            # The walk had ended before the question: anything the answer let through is on its way now.
            session.wait_row(r"^notes\.txt$", limit=limit)
            if changes(session):
                raise RoadFailure("%s in the question changed the server: %s" % (answer, changes(session)))

        window = drop_and_move(session, limit)
        buttons = [widget for widget in window.get("widgets", [])
                   if "Button" in widget["class"] and (widget.get("text") or "").replace("&", "") == "Merge"]
        if not buttons:
            raise RoadFailure("no Merge button in the question: %s" % session.summary())
        session.click(buttons[0]["rect"])
        session.wait_gone(QUESTION, limit=limit)
        if not wait_for(lambda: not os.path.exists(session.tree_path("Home/alice/Reviews/notes.txt")), limit):
            raise RoadFailure("Merge did not move notes.txt: %s" % changes(session))
        session.quit()
        merged = open(session.tree_path("Home/alice/Details/notes.txt")).read()
        if merged != mine:
            raise RoadFailure("Details/notes.txt holds %r after the merge" % merged)
        # Judged after the quit, which ends the connection's work: nothing can still be on its way.
        combines = [target for method, target in changes(session) if method == "COMBINE"]
        if len(combines) != 1:
            raise RoadFailure("notes.txt was combined %d times: %s" % (len(combines), changes(session)))
    print("road_drop_namesake: asked before anything was sent; Escape and Return sent nothing; Merge moved "
          "notes.txt into its namesake's history")


if __name__ == "__main__":
    main()
