#!/usr/bin/env python3
"""Drag a document onto a folder with mandatory tags and move it, as a person would.

Log in as alice, open "Alice", expand "Reviews", drag road-review.txt onto "Details" (a mandatory tag),
choose "Move" in the drop menu and "Move" in "Folder has Mandatory Meta Data"; then drag
bridge-review.txt there and answer "Cancel"; then drop bridge-review.txt on the sidebar's "Alice" and
choose "Copy Latest Version". Checks: the client lives through all three, the first sends one MOVE and
the document is in Details, the second sends none and stays in Reviews, the third's copy arrives in
Alice; the client quits with status 0 and, under memcheck, without an invalid access.

    road_drag_move.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, center, wait_for, wait_still  # noqa: E402

QUESTION = r"^Folder has Mandatory Meta Data$"


def moves_of(session, name):
    return [target for _, method, target in session.requests() if method == "MOVE" and target.endswith(name)]


def drag_and_choose(session, name, answer):
    limit = 60 * (4 if session.memcheck else 1)
    # Aimed once the listing holds still: the move before this one may still be redrawing the rows.
    def both():
        rows = session.row(r"^%s$" % name), session.row(r"^Details$")
        return rows if all(rows) else None
    rows = wait_still(both, lambda rows: [found[2]["rect"] for found in rows], limit, interval=0.5)
    if not rows:
        raise RoadFailure("%s and Details never held still in the listing: %s" % (name, session.summary()))
    (_, _, source), (_, _, target) = rows
    session.drag(center(source["rect"]), center(target["rect"]))
    entry = wait_for(lambda: session.popup_entry("Move"), limit)
    if not entry:
        raise RoadFailure("no drop menu after dropping %s on Details: %s" % (name, session.summary()))
    session.click(entry["rect"])
    window = session.settled_window(text=QUESTION, limit=limit)
    buttons = [widget for widget in window.get("widgets", [])
               if "Button" in widget["class"] and (widget.get("text") or "").replace("&", "") == answer]
    if not buttons:
        raise RoadFailure("no %r button in the question: %s" % (answer, session.summary()))
    session.click(buttons[0]["rect"])
    session.wait_gone(QUESTION, limit=limit)
    if not session.alive():
        raise RoadFailure("the client ended after %r in the question (status %s)"
                          % (answer, session.app.returncode))


def main():
    with Session(sys.argv) as session:
        session.login()
        limit = 60 * (4 if session.memcheck else 1)
        session.click_row(r"^Alice$")
        session.wait_row(r"^Reviews$", limit=limit)
        session.click_row(r"^Reviews$")
        session.key("Right")

        drag_and_choose(session, "road-review.txt", "Move")
        if not wait_for(lambda: moves_of(session, "road-review.txt"), limit):
            raise RoadFailure("no MOVE of road-review.txt: %s" % session.requests()[-20:])
        if not wait_for(lambda: os.path.exists(session.tree_path("Home/alice/Details/road-review.txt")), limit):
            raise RoadFailure("road-review.txt did not arrive in Details")

        drag_and_choose(session, "bridge-review.txt", "Cancel")
        session.wait_row(r"^bridge-review.txt$", limit=limit)

        # The same drop menu from a drop on a sidebar folder: a copy of the latest version into Alice.
        found = wait_still(lambda: session.row(r"^bridge-review.txt$"), lambda row: row[2]["rect"], limit,
                           interval=0.5)
        sidebar = session.row(r"^Alice$", view="panelOutlineView")
        if not found or not sidebar:
            raise RoadFailure("bridge-review.txt or the sidebar's Alice is not shown: %s" % session.summary())
        session.drag(center(found[2]["rect"]), center(sidebar[2]["rect"]))
        entry = wait_for(lambda: session.popup_entry("Copy Latest Version"), limit)
        if not entry:
            raise RoadFailure("no drop menu after dropping on the sidebar's Alice: %s" % session.summary())
        session.click(entry["rect"])
        if not wait_for(lambda: os.path.exists(session.tree_path("Home/alice/bridge-review.txt")), limit):
            raise RoadFailure("the copy dropped on the sidebar did not arrive in Alice")
        # Judged after the quit, which ends the connection's work: nothing can still be on its way.
        session.quit()
        if len(moves_of(session, "road-review.txt")) != 1:
            raise RoadFailure("road-review.txt was moved %d times" % len(moves_of(session, "road-review.txt")))
        if moves_of(session, "bridge-review.txt"):
            raise RoadFailure("the cancelled move of bridge-review.txt was sent")
        if not os.path.exists(session.tree_path("Home/alice/Reviews/bridge-review.txt")):
            raise RoadFailure("bridge-review.txt left Reviews")
    print("road_drag_move: moved once after the question, cancelled without a request, copied by a drop on "
          "the sidebar, quit with status 0")


if __name__ == "__main__":
    main()
