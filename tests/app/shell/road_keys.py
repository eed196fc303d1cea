#!/usr/bin/env python3
"""Keys as a person presses them on the real client, with no menu opened before.

Ctrl+Q on the login sheet quits. In the file list Return opens a folder, Backspace and Alt+Up go back up;
Ctrl+E checks out the selected document and the toolbar's Check-In follows at once; Ctrl+D downloads once
downloads are on; a second tab (Ctrl+T, then Alice) comes back after a restart.

    road_keys.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for, wait_still  # noqa: E402


# How many times longer than on a plain run each wait may take (valgrind runs several times slower).
slow = 1


def sent(session, method, target):
    return any(m == method and t.rstrip("/").endswith(target) for _, m, t in session.requests())


def toolbar_button(session, identifier):
    """The toolbar's button of a command (checkin, checkout, ...), as on screen."""
    for _, widget in session.widgets():
        if widget["class"] == "QToolButton" and widget["name"] == identifier + "Button":
            return widget
    return None


def tab_texts(session):
    for _, widget in session.widgets():
        if "tabs" in widget and widget["name"] == "tabBar":
            return [tab["text"].replace("&", "") for tab in widget["tabs"]]
    return []


def open_and_close_menu(session, title):
    """Opens a menu of the menu bar with the mouse, waits until it is on screen, and closes it with Escape."""
    for _, widget in session.widgets():
        for item in widget.get("items", []):
            if item["text"].replace("&", "") == title:
                session.click(item["rect"])
                if not wait_for(lambda: any(w.get("actions") for w in session.windows()), 10 * slow):
                    raise RoadFailure("the %s menu did not open" % title)
                session.key("Escape")
                if not wait_for(lambda: not any(w.get("actions") for w in session.windows()), 10 * slow):
                    raise RoadFailure("the %s menu did not close" % title)
                return
    raise RoadFailure("no menu %r in the menu bar" % title)


def open_with_return(session, row, title):
    session.click_row(row, view="ContentOutlineView")
    session.key("Return")
    session.wait_window(title)


def main():
    with Session(sys.argv) as session:
        global slow
        slow = 4 if session.memcheck else 1
        session.preferences("SupportDownload=true\n")
        # Ctrl+Q on the login sheet, which opens at start with the keys, ends the client.
        session.start()
        if not wait_for(lambda: (session.inspect().get("focus") or {}).get("name") == "passwordField",
                        60 * slow):
            raise RoadFailure("the login sheet never had the keys; windows: %s" % session.summary())
        session.key("ctrl+q")
        session.wait_exit(10)
        session.login()
        session.main_window()

        # Return on a folder opens it; Backspace and Alt+Up go back up.
        open_with_return(session, r"^Projects$", r"^Projects$")
        session.key("BackSpace")
        session.wait_window(r"^Contents$")
        open_with_return(session, r"^Projects$", r"^Projects$")
        session.key("alt+Up")
        session.wait_window(r"^Contents$")

        # Ctrl+E on a selected document, no menu opened before: the check-out runs, and the toolbar's
        # Check-In is on once it has ended, without anything else being pressed.
        # The Document menu is opened once with a folder selected, and closed.
        session.click_row(r"^Projects$", view="ContentOutlineView")
        open_and_close_menu(session, "Document")
        open_with_return(session, r"^Projects$", r"^Projects$")
        session.click_row(r"^plan\.txt$", view="ContentOutlineView")
        if not wait_for(lambda: (toolbar_button(session, "checkout") or {}).get("enabled"), 20 * slow):
            raise RoadFailure("the toolbar's Check Out is off for plan.txt: %s"
                              % toolbar_button(session, "checkout"))
        if (toolbar_button(session, "checkin") or {}).get("enabled", True):
            raise RoadFailure("the toolbar's Check In is on before the check-out")
        session.key("ctrl+e")
        if not wait_for(lambda: sent(session, "CHECKOUT", "/Contents/Projects/plan.txt"), 30 * slow):
            raise RoadFailure("Ctrl+E sent no CHECKOUT of plan.txt: %s" % session.requests()[-10:])
        if not wait_for(lambda: (toolbar_button(session, "checkin") or {}).get("enabled"), 30 * slow):
            raise RoadFailure("the toolbar's Check In stayed off after the check-out: %s"
                              % toolbar_button(session, "checkin"))

        # Ctrl+D downloads the selected document.
        session.click_row(r"^budget\.csv$", view="ContentOutlineView")
        session.key("ctrl+d")
        if not wait_for(lambda: sent(session, "GET", "/Contents/Projects/budget.csv"), 30 * slow):
            raise RoadFailure("Ctrl+D sent no GET of budget.csv: %s" % session.requests()[-10:])
        # A download may answer with a message; the window is given the keys again. Only a message box that
        # holds the keys is answered with Return: the progress sheet goes by itself, and a Return sent as it
        # goes would reach the file list and open the selected document.
        def message_up():
            return any(w["modal"] and w["class"] == "QMessageBox" and w["active"] for w in session.windows())

        wait_for(lambda: not any(w["modal"] and w["class"] != "QMessageBox" for w in session.windows()), 30 * slow)
        for _ in range(3):
            if not wait_for(message_up, 2 * slow):
                break
            session.key("Return")
            wait_for(lambda: not message_up(), 5 * slow)

        # A second tab on Alice's folder, then quit: both come back after a restart.
        # The viewer the download opened may take the focus late: the window is clicked until it is active.
        for _ in range(10):
            session.click_row(r"^plan\.txt$", view="ContentOutlineView")
            if wait_for(lambda: any(w["name"] == "mainWindow" and w.get("active") for w in session.windows()),
                        3 * slow):
                break
        else:
            state = session.inspect()
            raise RoadFailure("the main window never became active again: the keys are with %s (window %s)" %
                              (state.get("activeWindow"), state.get("focusWindow")))
        # A click that only gave the window back its activation may not have selected the row. A second click
        # within the double-click interval would open the document, so it comes after it, and only if needed.
        time.sleep(0.8)
        found = session.row(r"^plan\.txt$", view="ContentOutlineView")
        if not found or not found[2].get("selected"):
            session.click_row(r"^plan\.txt$", view="ContentOutlineView")
        # While the download's run holds the toolbar its buttons are grey and the menu keys do nothing; a
        # person presses Ctrl+T once the toolbar is back. (A closed menu's items always read as enabled: they
        # are validated when the menu opens or their key is pressed.)
        # Looked at twice, half a second apart: a run that starts just after another greys it again.
        if not wait_still(lambda: (toolbar_button(session, "checkin") or {}).get("enabled"), lambda on: on,
                          20 * slow, interval=0.5):
            found = session.row(r"^plan\.txt$", view="ContentOutlineView")
            raise RoadFailure("the toolbar stayed grey after the download: %s; plan.txt %s; on the screen: %s"
                              % (toolbar_button(session, "checkin"), found and found[2], session.summary()))
        # The window is active: asking the window manager to activate it again would take the focus away and
        # give it back just as the key arrives.
        session.key("ctrl+t")
        if not wait_for(lambda: len(tab_texts(session)) == 2, 20 * slow):
            state = session.inspect()
            raise RoadFailure("Ctrl+T opened no second tab: %s (the keys are with %s, window %s; the client "
                              "logged %s)" % (tab_texts(session), state.get("activeWindow"),
                                              state.get("focusWindow"), session.log_lines("onNewTab")))
        session.click_row(r"(?i)^alice$")
        if not wait_for(lambda: [text.lower() for text in tab_texts(session)[1:]] == ["alice"], 20 * slow):
            raise RoadFailure("the second tab does not show Alice: %s" % tab_texts(session))
        before = tab_texts(session)
        session.quit()
        session.login(title=r"(?i)^(alice|projects)$")
        if not wait_for(lambda: tab_texts(session) == before, 30 * slow):
            raise RoadFailure("after the restart the tabs are %s, not %s" % (tab_texts(session), before))
    print("road_keys: Return, Backspace, Alt+Up, Ctrl+E, and Ctrl+D acted at once; tabs came back")


if __name__ == "__main__":
    main()
