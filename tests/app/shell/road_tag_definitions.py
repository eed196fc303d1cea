#!/usr/bin/env python3
"""Changing a pick list that documents carry, in the tag-definition editor, as an administrator does.

The Status tag's list holds "Open", which plan.txt carries, and "Closed", which budget.csv carries. Renaming
"Open" in the table (a double-click, the new text, Return) tells how many documents keep the old value and
that they keep it; Delete Tag asks with the number of documents that carry the tag, and Escape answers No and
keeps the tag; Escape on the editor asks whether to save, and No then Yes closes it with nothing sent to the
server but the release of the files.

    road_tag_definitions.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402

KEPT = r'^1 document carries "Open" in Status\. Renaming the value to "Opened" does not change them'
DELETE = r'^Delete tag requested\n\n2 documents carry "Status"\.'


def main():
    with Session(sys.argv, login="admin") as session:
        slow = 4 if session.memcheck else 1
        session.login()
        session.choose_menu("Edit", "Tag Definitions...")
        session.settled_window(title="^Tag Definitions$", limit=60 * slow)
        session.click_row("^Project$", view="groupNamesTableView")
        session.key("Right")
        session.click_row("^Status$", view="groupNamesTableView")
        session.click_row("^Open$", view="picklistValuesTableView", double=True)
        if not wait_for(lambda: "LineEdit" in (session.inspect().get("focus") or {}).get("class", ""), 10):
            raise RoadFailure("the double-click did not edit the value: %s" % session.inspect().get("focus"))
        session.key("ctrl+a")
        session.type("Opened")
        session.key("Return")
        session.settled_window(text=KEPT, limit=60 * slow)
        session.screenshot("value-kept")
        session.key("Return")
        session.wait_gone(KEPT)
        session.wait_row("^Opened$", view="picklistValuesTableView")

        session.click_text("^Delete Tag$", kind="Button")
        session.settled_window(text=DELETE, limit=60 * slow)
        session.screenshot("delete-question")
        session.key("Escape")
        session.wait_gone(DELETE)
        session.wait_row("^Status$", view="groupNamesTableView")

        before = len(session.requests())
        session.key("Escape", window=session.window("^Tag Definitions$")["id"])
        session.settled_window(text="^Save changes now\\?", limit=30 * slow)
        session.click_text("^No$", kind="Button")
        session.settled_window(text="^Close without making changes\\?$", limit=30 * slow)
        session.click_text("^Yes$", kind="Button")
        if not wait_for(lambda: not session.window("^Tag Definitions$"), 30 * slow):
            raise RoadFailure("the editor stayed open: %s" % session.summary())
        held = lambda: [name for name, entry in session.state()["objects"].items()
                        if name.startswith("VelLoxConfig/MetaTags/") and entry.get("checked_out")]
        if not wait_for(lambda: not held(), 30 * slow):
            raise RoadFailure("files stay checked out: %s" % held())
        sent = [line for line in session.requests()[before:] if line[1] in ("PUT", "CHECKIN", "PROPPATCH")]
        if sent:
            raise RoadFailure("closing without saving changed the server: %s" % sent)
        session.quit()
    print("road_tag_definitions: the rename told who keeps the value, Delete Tag said how many carry it, "
          "No kept everything")


if __name__ == "__main__":
    main()
