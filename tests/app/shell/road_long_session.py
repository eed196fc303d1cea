#!/usr/bin/env python3
"""A long session as an administrator, then Quit: every window the menus open, opened and closed.

Log in as admin on the demo repository; check out and undo the check-out of Contents/Projects/plan.txt;
open and close each administration window (Users and Groups, Import Profiles, Email Import, Email Account
Passwords, Outgoing Mail), Tag Definitions, Templates, Preferences, Permissions, Version History and Update
Document Tags of plan.txt, an Advanced Search and a quick search, a report, the import wizard of a profile;
then Ctrl+Q. Checks: each window comes up and goes away, the client lives through all of it and ends with
status 0 (no crash while the windows, the connection and the services are destroyed) and, under memcheck,
without an invalid access.

    road_long_session.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402

DOCUMENT = "Contents/Projects/plan.txt"


def other_windows(session):
    """The visible top-level windows other than the main window and menus, by their X id."""
    return {window["id"]: window for window in session.windows()
            if window.get("name") != "mainWindow" and not window["class"].endswith("Menu")}


def open_and_close(session, path, limit, window_expected=True):
    """Chooses the menu item and closes every window it opened, as a person would: Escape, then the window
    manager's close."""
    before = set(other_windows(session))

    def new_windows():
        return [window for key, window in other_windows(session).items() if key not in before]
    session.choose_menu(*path)
    opened = wait_for(new_windows, limit if window_expected else 10)
    if not opened:
        if window_expected:
            raise RoadFailure("%s opened no window: %s" % (" > ".join(path), session.summary()))
        return
    session.note("road: %s opened %s" % (" > ".join(path), [window["title"] for window in opened]))
    attempt = 0
    while True:
        # A window may follow the first one (the editor after its check-out): closed once none is left for
        # two looks in a row.
        still = wait_for(new_windows, 2) or wait_for(new_windows, 2)
        if not still:
            break
        if attempt >= 10:
            raise RoadFailure("%s left windows open: %s" % (" > ".join(path), session.summary()))
        window = still[-1]
        def shows_progress(shown):
            return any(widget["class"] == "QProgressBar" for widget in shown.get("widgets", []))
        if shows_progress(window):
            # A run under way ends by itself: Escape would cancel it. A progress sheet then goes; a window
            # that was busy loading (Users and Groups) stays, without its bar, and is closed below.
            def settled():
                now = other_windows(session).get(window["id"])
                return now is None or not shows_progress(now)
            if not wait_for(settled, limit):
                raise RoadFailure("%s: the progress window stays: %s" % (" > ".join(path), session.summary()))
            continue
        if window.get("id"):
            session.xdotool("windowactivate", "--sync", window["id"])
        # An alert is answered with its default button; a window is closed with Escape, else as the window
        # manager closes it.
        if window["class"].endswith("MessageBox"):
            session.key("Return")
        else:
            session.key("Escape" if attempt % 2 == 0 else "alt+F4")
        wait_for(lambda: window["id"] not in other_windows(session), 10)
        attempt += 1
    if not session.alive():
        raise RoadFailure("the client ended after %s (status %s)" % (" > ".join(path), session.app.returncode))


def select_document(session, limit):
    session.click_row(r"^Projects$")
    session.key("Return")
    session.wait_window(r"^Projects$", limit=limit)
    session.click_row(r"^plan\.txt$")


def main():
    with Session(sys.argv, login="admin", demo=True) as session:
        session.login()
        limit = 60 * (4 if session.memcheck else 1)
        select_document(session, limit)

        # Lock and unlock.
        session.choose_menu("Document", "Check-Out to Edit (Lock)")
        if not wait_for(lambda: session.state()["objects"][DOCUMENT].get("checked_out") == "admin", limit):
            raise RoadFailure("plan.txt was not checked out: %s" % session.summary())
        session.click_row(r"^plan\.txt$")
        session.choose_menu("Document", "Undo Lock (Discard Changes)")
        for _ in range(3):
            # The undo may ask whether the local copy goes: the first answer.
            if not wait_for(lambda: session.state()["objects"][DOCUMENT].get("checked_out") == "", 5):
                for window in session.windows():
                    if window["modal"] and window["active"]:
                        session.key("Return")
        if not wait_for(lambda: session.state()["objects"][DOCUMENT].get("checked_out") == "", limit):
            raise RoadFailure("the check-out of plan.txt was not undone: %s" % session.summary())

        session.click_row(r"^plan\.txt$")
        for path in [("Document", "Version History"), ("Document", "Update Document Tags..."),
                     ("Document", "Permissions..."), ("Administration", "Users and Groups..."),
                     ("Administration", "Import Profiles..."), ("Administration", "Email Import..."),
                     ("Administration", "Email Account Passwords..."), ("Administration", "Outgoing Mail..."),
                     ("Edit", "Tag Definitions..."), ("File", "Templates..."), ("Tools", "Preferences..."),
                     ("Tools", "Reports", "Documents by customer"),
                     ("Tools", "Import", "Front desk", "Project papers")]:
            open_and_close(session, path, limit)
            session.click_row(r"^plan\.txt$")

        # Searches: an advanced search (it opens in the window) and a quick search.
        open_and_close(session, ("View", "Advanced Search"), limit, window_expected=False)
        session.key("ctrl+f", window=session.main_window())
        if not wait_for(lambda: (session.inspect().get("focus") or {}).get("name") == "quickSearchField", 10):
            raise RoadFailure("Ctrl+F did not reach the quick search: %s" % session.inspect().get("focus"))
        session.type("plan")
        session.key("Return")
        session.wait_row(r"^plan\.txt$", limit=limit)
        # The quick search's list holds the keys while it is up (a busy client shows it late): put away
        # before the quit.
        def popover():
            return any(window.get("name") == "quickSearchPopover" for window in session.windows())
        for _ in range(5):
            if not wait_for(popover, 3):
                break
            session.key("Escape")
            wait_for(lambda: not popover(), 10)
        if popover():
            raise RoadFailure("the quick search's list stays: %s" % session.summary())
        if not session.alive():
            raise RoadFailure("the client ended after the searches (status %s)" % session.app.returncode)
        # Back in the list, as a person returns to it before quitting.
        session.click_row(r"^plan\.txt$")
        session.quit()
    print("road_long_session: every window opened and closed, lock and unlock, then quit with status 0")


if __name__ == "__main__":
    main()
