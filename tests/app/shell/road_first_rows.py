#!/usr/bin/env python3
"""A folder of 10,000 documents opened as a person opens it, timed by the client itself.

Alice opens Contents/Projects, then the folder Big (10,000 documents, never listed) with Return. With the
log at its detail level the client writes how long after the Return its first rows were painted; the road
prints that figure. The row at the top of the list when the first rows show is still there, at the same
place, once the whole listing is in, and the bottom bar says how many items are selected as before.

    road_first_rows.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import json
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import STEP_LIMIT, RoadFailure, Session, wait_for  # noqa: E402

COUNT = 10000
FIGURE = re.compile(r"First rows of Big painted (\d+) ms after it was opened")


def top_row(session):
    """The first visible row of the content list: (text, top)."""
    found = session.row(r".", view="ContentOutlineView")
    if not found:
        return None
    _, widget, _ = found
    rows = sorted(widget["rows"], key=lambda row: row["rect"][1])
    return (rows[0]["text"], rows[0]["rect"][1]) if rows else None


def status_text(session):
    for _, widget in session.widgets():
        if widget["name"] == "statusMessage":
            return widget.get("text") or ""
    return ""


def main():
    layer = tempfile.mkdtemp(prefix="vellox-first-rows-")
    with open(os.path.join(layer, "generated.json"), "w") as plan:
        json.dump({"folders": [{"path": "Contents/Projects/Big", "count": COUNT, "seed": 3}]}, plan)
    with Session(sys.argv, demo=layer) as session:
        slow = 4 if session.memcheck else 1
        session.preferences("Logging=3\n")
        session.login()
        session.main_window()
        session.open_folder("Projects")
        session.wait_row(r"^Big$", view="ContentOutlineView")
        session.click_row(r"^Big$", view="ContentOutlineView")
        session.key("Return")
        session.wait_window(r"^Big$", STEP_LIMIT * slow)
        first = wait_for(lambda: top_row(session), STEP_LIMIT * slow, 0.02)
        if not first:
            raise RoadFailure("Big showed no rows: %s" % session.summary())

        def figure():
            for line in session.log_lines(FIGURE.pattern):
                match = FIGURE.search(line)
                if match:
                    return int(match.group(1))
            return None
        painted = wait_for(figure, STEP_LIMIT * slow)
        if painted is None:
            raise RoadFailure("the client logged no time for Big's first rows; log: %s"
                              % session.log_lines("First rows|Big"))
        print("first rows of %d documents painted %d ms after Return" % (COUNT, painted))

        # The whole listing is in once the selection count comes back in place of the busy line.
        if not wait_for(lambda: re.search(r"\d+ selected", status_text(session)), STEP_LIMIT * slow):
            raise RoadFailure("the bottom bar never showed the selection count again: %r; %s"
                              % (status_text(session), session.summary()))
        shown = session.row(r"^" + re.escape(first[0]) + r"$", view="ContentOutlineView")
        if not shown or shown[2]["rect"][1] != first[1]:
            raise RoadFailure("the row %r at the top when the first rows came moved once all %d had come: now %s"
                              % (first[0], COUNT, top_row(session)))
        session.screenshot("big-folder")
        session.quit()
        session.wait_exit()


if __name__ == "__main__":
    main()
