#!/usr/bin/env python3
"""A folder renamed from another tab, as a person does with two tabs open.

Log in as alice, open Projects in the first tab, open a second tab (Ctrl+T) on Contents, select Projects
there and rename it to "Plans" (Edit > Rename). Checks: the server has the folder under its new name, the
first tab's caption and the window's title say "Plans" at once, and still after F5 in the first tab; the
client quits with status 0.

    road_rename_elsewhere.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402
from road_keys import tab_texts  # noqa: E402


def tab_bar(session):
    for _, widget in session.widgets():
        if "tabs" in widget and widget["name"] == "tabBar":
            return widget
    return None


def main():
    with Session(sys.argv) as session:
        session.login()
        limit = 60 * (4 if session.memcheck else 1)
        session.open_folder("Projects")

        session.key("ctrl+t")
        if not wait_for(lambda: len(tab_texts(session)) == 2, limit):
            raise RoadFailure("Ctrl+T opened no second tab: %s" % tab_texts(session))
        session.click_row(r"^Contents$", view="panelOutlineView")
        if not wait_for(lambda: tab_texts(session)[1:] == ["Contents"], limit):
            raise RoadFailure("the second tab does not show Contents: %s" % tab_texts(session))
        session.click_row(r"^Projects$", view="ContentOutlineView")
        session.choose_menu("Edit", "Rename")
        if not wait_for(lambda: session.find_text(r"^Rename Folder:$"), limit):
            raise RoadFailure("no rename sheet: %s" % session.summary())
        session.key("ctrl+a")
        session.type("Plans")
        session.key("Return")
        if not wait_for(lambda: os.path.isdir(session.tree_path("Contents/Plans")), limit):
            raise RoadFailure("the server has no folder Plans: %s" % session.requests()[-10:])

        if not wait_for(lambda: tab_texts(session)[:1] == ["Plans"], limit):
            raise RoadFailure("the first tab's caption stays %r after the rename" % tab_texts(session)[:1])

        # The first tab, read again with F5, still says so, and so does the window's title.
        tabs = tab_bar(session)
        session.click(tabs["tabs"][0]["rect"])
        session.wait_window(r"^Plans$", limit=limit)
        session.key("F5")
        session.wait_row(r"^plan\.txt$", view="ContentOutlineView", limit=limit)
        if not wait_for(lambda: tab_texts(session)[:1] == ["Plans"], limit):
            raise RoadFailure("after F5 the first tab's caption is %r" % tab_texts(session)[:1])
        session.wait_window(r"^Plans$", limit=limit)
        session.quit()
    print("road_rename_elsewhere: the folder renamed in the second tab is named anew in the first tab's caption "
          "and the window's title, also after F5; quit with status 0")


if __name__ == "__main__":
    main()
