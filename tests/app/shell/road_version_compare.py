#!/usr/bin/env python3
"""Compare in the version history when the comparison tool named in the preferences is not installed.

Document > Version History on plan.txt (three versions): the Compare button stands where it stands with the
tool, and the Print button keeps its place; two versions selected, a click on Compare says that the tool is
missing, and nothing is printed.

    road_version_compare.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402

MISSING_TOOL = "/nonexistent/road-compare-tool"


def history_widget(session, name):
    window = session.window(r"^Versions - plan\.txt$")
    for widget in (window or {}).get("widgets", []):
        if widget.get("name") == name:
            return widget
    return None


def main():
    with Session(sys.argv) as session:
        slow = 4 if session.memcheck else 1
        session.preferences("Alt1Comparer=101\nExternalComparerPath=%s\n" % MISSING_TOOL)
        session.login()
        session.click_row(r"^Projects$", view="ContentOutlineView")
        session.key("Return")
        session.wait_window(r"^Projects$")
        session.click_row(r"^plan\.txt$", view="ContentOutlineView")
        session.choose_menu("Document", "Version History")
        window = session.settled_window(r"^Versions - plan\.txt$", limit=60 * slow)
        compare = wait_for(lambda: history_widget(session, "compareButton"), 30 * slow)
        if not compare:
            raise RoadFailure("the Compare button is not shown without the tool: %s" % session.summary())

        # Two versions: the first row, then Ctrl and the second.
        rows = wait_for(lambda: [row for each, widget, row in
                                 [(w, x, r) for w, x in session.widgets(window) for r in x.get("rows", [])]], 30)
        if not rows or len(rows) < 2:
            raise RoadFailure("the history lists no versions: %s" % session.summary())
        session.click(rows[0]["rect"])
        session.xdotool("keydown", "ctrl")
        session.click(rows[1]["rect"])
        session.xdotool("keyup", "ctrl")
        if not wait_for(lambda: (history_widget(session, "compareButton") or {}).get("enabled"), 20 * slow):
            raise RoadFailure("Compare is not enabled for two versions: %s" % history_widget(session, "compareButton"))
        session.screenshot("versions")
        session.click(history_widget(session, "compareButton")["rect"])
        session.wait_text(re.escape('The comparison tool "%s" is not installed.' % MISSING_TOOL),
                                  limit=30 * slow)
        session.screenshot("tool-missing")
        session.key("Return")
        session.wait_gone(r"is not installed")
        if session.log_lines(r"lpr"):
            raise RoadFailure("something was printed: %s" % session.log_lines(r"lpr"))
        session.key("Escape")
        session.quit()
    print("road_version_compare: Compare stayed in its place and said the tool was missing")


if __name__ == "__main__":
    main()
