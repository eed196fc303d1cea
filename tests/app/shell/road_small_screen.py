#!/usr/bin/env python3
"""Windows and popups on a small screen at twice the scale: a 1600x1000 screen at QT_SCALE_FACTOR=2 is
800x500 points. Log in; the main window, Preferences, a report window and its parameter popup each open
inside the screen's available area (decoration included), the popup under its button. Screenshots of each.
The desktop's theme has a dark palette and binds no key to Quit: Ctrl+Q still quits.

    road_small_screen.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
os.environ["QT_SCALE_FACTOR"] = "2"
from realclient import RoadFailure, Session, wait_for  # noqa: E402


def inside(window):
    x, y, width, height = window["frame"]
    ax, ay, awidth, aheight = window["screen"]
    # A window just mapped has no size yet: it counts once it has one.
    return width > 0 and height > 0 and ax <= x and ay <= y and x + width <= ax + awidth and y + height <= ay + aheight


def named(session, name):
    return next((window for window in session.windows() if window["name"] == name), None)


def settled_inside(session, name):
    """The window named so, once the window manager has placed it inside the screen; a failure says where."""
    window = wait_for(lambda: named(session, name), 20)
    if not window:
        raise RoadFailure("no window %r; windows: %s" % (name, session.summary()))
    if not wait_for(lambda: inside(named(session, name) or window), 5):
        window = named(session, name) or window
        raise RoadFailure("%r at %s reaches out of the screen area %s" % (name, window["frame"], window["screen"]))
    return named(session, name)


def main():
    with Session(sys.argv, screen="1600x1000x24", dark_theme=True) as session:
        session.login()
        settled_inside(session, "mainWindow")
        session.screenshot("main-window")

        session.choose_menu("Tools", "Preferences...")
        settled_inside(session, "preferencesWindow")
        session.screenshot("preferences")
        # Preferences stays above the main window it belongs to: it is put away before the menus are used.
        session.key("Escape")
        if not wait_for(lambda: not named(session, "preferencesWindow"), 20):
            raise RoadFailure("Escape did not close Preferences: %s" % session.summary())

        session.choose_menu("Tools", "Reports", "Documents by customer")
        report = settled_inside(session, "reportWindow")
        # The report asks for its parameter first: the popup comes up under its button, on the screen.
        button = [widget for _, widget in session.widgets(report) if widget["name"] == "showParameters"]
        if not button:
            raise RoadFailure("the report window shows no parameters button")
        popup = settled_inside(session, "parameterPanel")
        bx, by, bwidth, bheight = button[0]["rect"]
        px, py, pwidth, pheight = popup["frame"]
        if not (py >= by + bheight - 2 or py + pheight <= by + 2) or abs(px - bx) > pwidth:
            raise RoadFailure("the parameter popup at %s is not at its button %s" % (popup["frame"], button[0]["rect"]))
        session.screenshot("report-parameters")
        session.key("Escape")
        session.quit()
    print("road_small_screen: main window, Preferences, report and its parameter popup inside 800x500 points")


if __name__ == "__main__":
    main()
