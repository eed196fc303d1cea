#!/usr/bin/env python3
"""An x-vellox link handed over while the login is under way, its welcome message on screen.

Alice types her password; while the server's welcome message waits for her, the program is started again
with a link to Contents/Projects/Meetings/ on the server she is signing in to. Checks: the link is not
refused (no message at all comes of it), the login is not started again, and once she answers the welcome
message the window shows Meetings with its documents.

    road_link_during_login.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402
from road_link import hand_over, still_alive  # noqa: E402

WELCOME = r"Welcome to the VelLox emulator"


def active_modal(session):
    for window in session.windows():
        if window["modal"] and window["active"]:
            return window
    return None


def texts(window):
    return [w.get("text") or "" for w in window.get("widgets", [])]


def main():
    with Session(sys.argv) as session:
        session.start()
        limit = 60 * (4 if session.memcheck else 1)
        if not wait_for(lambda: (session.inspect().get("focus") or {}).get("name") == "passwordField", limit):
            raise RoadFailure("the login sheet's password field never had the focus: %s" % session.summary())
        time.sleep(0.3)
        session.type("alice")
        session.key("Return")
        welcome = wait_for(lambda: session.find_text(WELCOME), limit)
        if not welcome:
            raise RoadFailure("no welcome message during the login: %s" % session.summary())
        logins = len([1 for _, method, _ in session.requests() if method == "OPTIONS"])

        hand_over(session, "Contents/Projects/Meetings/")
        # What the link brings, if anything, comes while the welcome message is up.
        time.sleep(2)
        shown = active_modal(session)
        if not shown or not any(WELCOME in text for text in texts(shown)):
            raise RoadFailure("the link put something over the welcome message: %s" % session.summary())
        session.key("Return")

        session.wait_window(r"^Meetings$", limit=limit)
        session.wait_row(r"^kickoff\.txt$", limit=limit)
        if any(any("different server" in text for text in texts(window)) for window in session.windows()):
            raise RoadFailure("the link was refused: %s" % session.summary())
        if len([1 for _, method, _ in session.requests() if method == "OPTIONS"]) > logins + 1:
            raise RoadFailure("the link started the login again: %s" % session.requests()[-10:])
        still_alive(session, "the link during the login")
        session.quit()
    print("road_link_during_login: the link handed over during the login waited for it and opened Meetings")


if __name__ == "__main__":
    main()
