#!/usr/bin/env python3
"""What a person arranged comes back after a real restart: the client quit with Ctrl+Q (its process ends),
started again on the same profile and signed in, and every arrangement compared with what it was.

Arranged with the mouse and the keys, as a person does:
- three tabs: a folder with tag columns (Home/alice/Reviews), a quick search, a saved view; the second in front;
- in the folder: sorted by a tag column, descending (the one sort every list keeps), a tag column widened,
  the sidebar divider and the detail pane's divider dragged;
- the toolbar customised, then set back to its default;
- in Preferences, a value on every page: a box on each of Start-up, Local Copies, Documents and Display
  turned over, and a personal value changed and applied.

After the restart each tab shows what it showed, the same one in front; the folder's sort and column widths
and every tab's dividers (a search tab's criteria panel over its list too) are where they were; the toolbar is
the default; Preferences shows every value as it was left.

    road_sweep_restart.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, center, wait_for, wait_still  # noqa: E402

# A box on each page of Preferences that the road turns over.
BOXES = {"Start-up": "autoReconnect", "Local Copies": "cleanOnUpload", "Documents": "suppressAskForTags",
         "Display": "alternateRowStyle"}
PERSONAL = "Personal Values"
# The sample's saved view, with a tag column of its own.
SAVED_VIEW = "My open items"


def main_window(session):
    return next((window for window in session.windows() if window.get("name") == "mainWindow"), None)


def widget_named(session, name, window=None):
    for _, widget in session.widgets(window):
        if widget.get("name") == name:
            return widget
    return None


def tabs(session):
    window = main_window(session)
    for _, widget in session.widgets(window):
        if "tabs" in widget and widget.get("name") != "preferencePages":
            return widget["tabs"]
    return []


def content_header(session):
    """The sections of the content list's header in the main window."""
    window = main_window(session)
    for _, widget in session.widgets(window):
        if "sections" in widget and any(section["text"] == "Name" for section in widget["sections"]):
            return widget
    return None


def section(session, title):
    header = content_header(session)
    return next((each for each in header["sections"] if each["text"] == title), None) if header else None


def arranged(session):
    """What the shown tab holds that the user arranged: its header and the dividers."""
    header = content_header(session)
    sidebar = widget_named(session, "SidebarNavigationDivider", main_window(session))
    detail = widget_named(session, "contentViewDetailSplitter", main_window(session))
    return {"title": main_window(session)["title"],
            "columns": [(each["text"], each["size"], each.get("sort")) for each in header["sections"]]
            if header else None,
            "sidebar": sidebar["sizes"] if sidebar else None,
            "detail": detail["sizes"] if detail else None}


def show_tab(session, index):
    """Clicks the tab and returns what it holds once its list stands still."""
    session.click(tabs(session)[index]["rect"])
    if not wait_for(lambda: len(tabs(session)) > index and tabs(session)[index]["current"], 20):
        raise RoadFailure("tab %d did not come to the front: %s" % (index + 1, tabs(session)))
    state = wait_still(lambda: arranged(session) if content_header(session) else None, lambda value: value, 60)
    if not state:
        raise RoadFailure("tab %d shows no list: %s" % (index + 1, session.summary()))
    return state


def drag_divider(session, name, by):
    """Drags the splitter's divider by `by` points along its direction; returns its sizes afterwards."""
    splitter = widget_named(session, name, main_window(session))
    if not splitter or not splitter.get("handles"):
        raise RoadFailure("no divider %s on screen: %s" % (name, session.summary()))
    before = splitter["sizes"]
    # The last divider: the sidebar's, the detail pane's over the list.
    handle = splitter["handles"][-1]
    x, y = center(handle)
    horizontal = handle[2] < handle[3]
    session.drag((x, y), (x + by, y) if horizontal else (x, y + by))
    moved = wait_for(lambda: (widget_named(session, name, main_window(session)) or {}).get("sizes") != before, 10)
    if not moved:
        raise RoadFailure("the divider %s did not move from %s" % (name, before))
    return widget_named(session, name, main_window(session))["sizes"]


def show_details(session):
    """The detail pane, shown with its key (it starts closed in every window)."""
    def shown():
        splitter = widget_named(session, "contentViewDetailSplitter", main_window(session))
        return splitter and len(splitter.get("handles", [])) >= 1 and splitter["sizes"][-1] > 40
    if not shown():
        session.key("ctrl+i", window=session.main_window())
    if not wait_for(shown, 10):
        raise RoadFailure("Ctrl+I did not show the details: %s" %
                          widget_named(session, "contentViewDetailSplitter", main_window(session)))


def sort_descending(session, title):
    for _ in range(3):
        if (section(session, title) or {}).get("sort") == "descending":
            return
        shown = section(session, title)
        if not shown:
            raise RoadFailure("no column %r: %s" % (title, content_header(session)))
        session.click(shown["rect"])
        wait_for(lambda: (section(session, title) or {}).get("sort") is not None, 10)
        time.sleep(0.5)
    if (section(session, title) or {}).get("sort") != "descending":
        raise RoadFailure("the list would not sort by %r descending: %s" % (title, content_header(session)))


def widen(session, title, by):
    shown = section(session, title)
    x, y, width, height = shown["rect"]
    session.drag((x + width - 1, y + height // 2), (x + width - 1 + by, y + height // 2))
    if not wait_for(lambda: section(session, title)["size"] >= shown["size"] + by // 2, 10):
        raise RoadFailure("the column %r was not widened: %s" % (title, section(session, title)))


def customize_toolbar(session, tick=None):
    """Customize Toolbar: `tick` the row so named, or Restore Defaults; then OK."""
    session.choose_menu("View", "Customize Toolbar...")
    dialog = session.settled_window(title=r"^Customize Toolbar$")
    if tick:
        # A button the toolbar does not show yet.
        shown = toolbar_buttons(session)
        session.wait_row(".", view="allowedItems")
        list_rows = [row for _, widget in session.widgets(session.window(r"^Customize Toolbar$"))
                     if widget.get("name") == "allowedItems" for row in widget.get("rows", [])]
        # (Back and Forward show no text on the bar.)
        row = next((row for row in list_rows if row["text"] not in shown and
                    not re.match(r"(?i)back|forward", row["text"])), None)
        if not row:
            raise RoadFailure("the toolbar dialog offers no button the toolbar lacks: %s" % list_rows)
        session.click(row["rect"])
        session.key("space")
        if not wait_for(lambda: session.window(r"^Customize Toolbar$"), 5):
            raise RoadFailure("the toolbar dialog went")
    else:
        session.click_text(r"^Restore Defaults$", kind="Button")
    session.click_text(r"^OK$", kind="Button")
    if not wait_for(lambda: not session.window(r"^Customize Toolbar$"), 20):
        raise RoadFailure("the toolbar dialog stays: %s" % session.summary())
    del dialog


def toolbar_buttons(session):
    """The toolbar's buttons from left to right, as they are seen (the bar makes a button anew when it moves an
    item to or from its overflow, so the order of its children is not the order on the screen)."""
    window = main_window(session)
    buttons = [widget for _, widget in session.widgets(window)
               if widget["class"] in ("QToolButton",) and widget.get("text") and
               widget["rect"][1] < window["rect"][1] + 120]
    return [widget.get("text") for widget in sorted(buttons, key=lambda widget: (widget["rect"][1], widget["rect"][0]))]


def preferences_page(session, page):
    """Opens Preferences if it is not open, and its page `page`; returns the window."""
    if not session.window(r"^Preferences$"):
        session.choose_menu("Tools", "Preferences...")
        session.settled_window(title=r"^Preferences$")
    window = session.window(r"^Preferences$")
    pages = widget_named(session, "preferencePages", window) or next(
        (widget for _, widget in session.widgets(window) if "tabs" in widget), None)
    if not pages:
        raise RoadFailure("Preferences shows no pages: %s" % session.summary())
    tab = next((each for each in pages["tabs"] if each["text"].replace("&", "") == page), None)
    if not tab:
        raise RoadFailure("Preferences has no page %r: %s" % (page, pages["tabs"]))
    session.click(tab["rect"])

    def current():
        window = session.window(r"^Preferences$")
        shown = next((widget for _, widget in session.widgets(window) if "tabs" in widget), None)
        return window if shown and any(each["current"] and each["text"].replace("&", "") == page
                                       for each in shown["tabs"]) else None
    if not wait_for(current, 10):
        raise RoadFailure("the Preferences page %r did not come up" % page)
    time.sleep(0.3)
    return session.window(r"^Preferences$")


def personal_values(session):
    window = preferences_page(session, PERSONAL)
    table = widget_named(session, "myValuesTable", window)
    return [row.get("cells", [row["text"]]) for row in (table or {}).get("rows", [])]


def preference_values(session):
    values = {}
    for page, name in BOXES.items():
        window = preferences_page(session, page)
        box = widget_named(session, name, window)
        if not box:
            raise RoadFailure("no box %s on the page %r" % (name, page))
        values[page] = box.get("checked")
    values[PERSONAL] = personal_values(session)
    return values


def close_preferences(session):
    session.click_text(r"^Close$", kind="Button")
    if not wait_for(lambda: not session.window(r"^Preferences$"), 20):
        raise RoadFailure("Preferences stays open: %s" % session.summary())


def change_preferences(session):
    for page, name in BOXES.items():
        window = preferences_page(session, page)
        box = widget_named(session, name, window)
        if not box:
            raise RoadFailure("no box %s on the page %r" % (name, page))
        # On its tick: a box laid out wide takes clicks only on its tick and its text.
        x, y, width, height = box["rect"]
        session.click_at(x + min(8, width // 2), y + height // 2)
        if not wait_for(lambda: widget_named(session, name, session.window(r"^Preferences$")).get("checked")
                        != box.get("checked"), 10):
            raise RoadFailure("the box %s on %r did not turn over" % (name, page))
    # A personal value: its value cell edited, then Apply.
    window = preferences_page(session, PERSONAL)
    table = widget_named(session, "myValuesTable", window)
    if not table or not table.get("rows"):
        raise RoadFailure("Personal Values lists no value to change: %s" % table)
    row = table["rows"][0]
    x, y, width, height = row["cells_rect"][1] if "cells_rect" in row else (
        table["rect"][0] + table["rect"][2] - 60, row["rect"][1], 40, row["rect"][3])
    session.click_at(x + width // 2, y + height // 2, double=True)
    time.sleep(0.5)
    session.key("ctrl+a")
    session.type("Changed before the restart")
    session.key("Return")
    if not wait_for(lambda: any("Changed before the restart" in " ".join(cells)
                                for cells in personal_values(session)), 10):
        raise RoadFailure("the personal value was not edited: %s" % personal_values(session))
    session.click_text(r"^Apply$", kind="Button")
    if not wait_for(lambda: not (widget_named(session, "myValuesApply", session.window(r"^Preferences$"))
                                 or {}).get("enabled", True), 30):
        raise RoadFailure("Apply did not keep the personal values: %s" % session.summary())


def open_home_folder(session, name):
    """The user's home folder from the sidebar, then its folder `name`."""
    session.click_row(r"^(?i:alice)$", view="panelOutlineView")
    session.wait_row("^%s$" % re.escape(name), view="ContentOutlineView")
    session.open_folder(name)


def arrange(session):
    """Arranges the window; returns what it arranged, tab by tab, and the toolbar and Preferences."""
    # The first tab: a folder with tag columns, sorted by one and another widened, the dividers dragged.
    open_home_folder(session, "Reviews")
    sort_descending(session, "Priority")
    widen(session, "Reviewer", 50)
    drag_divider(session, "SidebarNavigationDivider", 60)
    show_details(session)
    drag_divider(session, "contentViewDetailSplitter", -50)

    # The second: a quick search.
    session.key("ctrl+t", window=session.main_window())
    if not wait_for(lambda: len(tabs(session)) == 2, 20):
        raise RoadFailure("Ctrl+T opened no tab: %s" % tabs(session))
    session.key("ctrl+f", window=session.main_window())
    if not wait_for(lambda: (session.inspect().get("focus") or {}).get("name") == "quickSearchField", 10):
        raise RoadFailure("Ctrl+F did not reach the quick search")
    session.type("budget")
    session.key("Return")
    session.wait_row(r"^budget\.csv$", view="ContentOutlineView")
    for _ in range(5):
        if not wait_for(lambda: any(window.get("name") == "quickSearchPopover" for window in session.windows()), 2):
            break
        session.key("Escape")

    # The third: a saved view, from the sidebar.
    session.key("ctrl+t", window=session.main_window())
    if not wait_for(lambda: len(tabs(session)) == 3, 20):
        raise RoadFailure("Ctrl+T opened no third tab: %s" % tabs(session))
    session.click_text(r"^Views$", kind="Button")
    # The list of views, once the window manager has placed it: a click on a view runs it in the tab.
    found = wait_still(lambda: session.row(r"^%s$" % re.escape(SAVED_VIEW)), lambda found: found[2]["rect"], 30)
    if not found:
        raise RoadFailure("the Views list does not show %r: %s" % (SAVED_VIEW, session.summary()))
    session.click(found[2]["rect"])
    if not wait_for(lambda: SAVED_VIEW in tabs(session)[2]["text"], 30):
        raise RoadFailure("the saved view did not open in the third tab: %s" % tabs(session))
    for _ in range(3):
        if not wait_for(lambda: session.row(r"^%s$" % re.escape(SAVED_VIEW)), 2):
            break
        session.key("Escape")

    # The toolbar customised, then set back to its default.
    default_bar = toolbar_buttons(session)
    customize_toolbar(session, tick=True)
    if not wait_for(lambda: toolbar_buttons(session) != default_bar, 10):
        raise RoadFailure("the customised toolbar did not change: %s" % toolbar_buttons(session))
    customize_toolbar(session)
    if not wait_for(lambda: toolbar_buttons(session) == default_bar, 10):
        raise RoadFailure("the toolbar set back to its default shows %s, not %s" % (toolbar_buttons(session),
                                                                                  default_bar))

    change_preferences(session)
    values = preference_values(session)
    close_preferences(session)

    shown = [show_tab(session, index) for index in range(3)]
    show_tab(session, 1)
    return {"tabs": [(tab["text"], tab["current"]) for tab in tabs(session)], "shown": shown,
            "toolbar": toolbar_buttons(session), "preferences": values}


def compare(session, before):
    findings = []
    if not wait_for(lambda: len(tabs(session)) == 3, 60):
        raise RoadFailure("after the restart the window has the tabs %s, not three" % tabs(session))
    after_tabs = [(tab["text"], tab["current"]) for tab in tabs(session)]
    if after_tabs != before["tabs"]:
        findings.append("the tabs: %s, were %s" % (after_tabs, before["tabs"]))
    for index in range(3):
        now = show_tab(session, index)
        if index == 0:
            show_details(session)
            now = show_tab(session, index)
        was = before["shown"][index]
        for what in ("title", "sidebar", "detail"):
            if now[what] != was[what]:
                findings.append("tab %d, %s: %s, was %s" % (index + 1, what, now[what], was[what]))
        if [(text, sort) for text, _, sort in now["columns"] or []] != \
                [(text, sort) for text, _, sort in was["columns"] or []]:
            findings.append("tab %d, the columns and sort: %s, were %s" % (index + 1, now["columns"], was["columns"]))
        # Widths come back as shares of the list's width, which a scroll bar can make a little other.
        elif any(abs(a[1] - b[1]) > max(2, b[1] // 25) for a, b in zip(now["columns"] or [], was["columns"] or [])):
            findings.append("tab %d, the column widths: %s, were %s" % (index + 1, now["columns"], was["columns"]))
    show_tab(session, 1)
    if toolbar_buttons(session) != before["toolbar"]:
        findings.append("the toolbar: %s, was %s" % (toolbar_buttons(session), before["toolbar"]))
    values = preference_values(session)
    close_preferences(session)
    for page, value in before["preferences"].items():
        if values.get(page) != value:
            findings.append("Preferences, %s: %s, was %s" % (page, values.get(page), value))
    return findings


def main():
    with Session(sys.argv, demo=True) as session:
        session.login()
        session.wait_row("^Projects$", view="ContentOutlineView")
        before = arrange(session)
        session.note("road: arranged %s" % before)
        session.screenshot("arranged")
        session.quit()

        # The same profile, a new process.
        # Signed in once the window shows the tab left in front.
        session.login(title="^%s$" % re.escape(before["shown"][1]["title"]))
        if not wait_for(lambda: len(tabs(session)) == 3, 60):
            raise RoadFailure("after the restart the window has the tabs %s" % tabs(session))
        findings = compare(session, before)
        session.screenshot("restarted")
        if findings:
            raise RoadFailure("what was arranged did not come back after the restart:\n  " + "\n  ".join(findings))
        session.quit()
    print("road_sweep_restart: tabs, sort, column widths, dividers, the toolbar and every Preferences page "
          "came back after Ctrl+Q and a new start")


if __name__ == "__main__":
    main()
