#!/usr/bin/env python3
"""The demo's import profile "Front desk > Project papers", whose rules name the folder /Contents/Projects.

A scan waits in ~/Scans/Projects. Tools > Import > Front desk > Project papers opens the import window on
it; the scan is picked and Next shows the destination step with that folder and no alert, and Next is on;
Next goes on to the tags of the import.

    road_import_fixed_destination.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402

SCAN = "road-scan.pdf"


def button(session, name):
    window = session.window(r"^Import$")
    for widget in (window or {}).get("widgets", []):
        if widget.get("name") == name:
            return widget
    return None


def press(session, name, slow):
    if not wait_for(lambda: (button(session, name) or {}).get("enabled"), 30 * slow):
        raise RoadFailure("%s is not enabled: %s" % (name, session.summary()))
    session.click(button(session, name)["rect"])


def main():
    with Session(sys.argv, demo=True) as session:
        slow = 4 if session.memcheck else 1
        scans = os.path.join(session.home, "Scans", "Projects")
        os.makedirs(scans)
        with open(os.path.join(scans, SCAN), "wb") as scan:
            scan.write(b"%PDF-1.4\n% a scanned page\n")
        session.login()
        session.choose_menu("Tools", "Import", "Front desk", "Project papers")
        session.settled_window(r"^Import$", limit=60 * slow)
        # The scan's thumbnail, the first in the list.
        browser = wait_for(lambda: [widget for _, widget in session.widgets(session.window(r"^Import$"))
                                    if widget.get("name") == "mImageBrowser"], 30 * slow)
        if not browser:
            raise RoadFailure("the import window shows no documents: %s" % session.summary())
        x, y, _, _ = browser[0]["rect"]
        session.click_at(x + 48, y + 40)
        press(session, "mNextButton", slow)
        if not wait_for(lambda: (session.find_text(r"^/Contents/Projects$") and
                                 (button(session, "mNextButton") or {}).get("enabled")), 30 * slow):
            raise RoadFailure("the destination step does not offer /Contents/Projects: %s" % session.summary())
        if session.find_text(r"lacks a question tag"):
            raise RoadFailure("the destination step alerted: %s" % session.summary())
        session.screenshot("destination")
        press(session, "mNextButton", slow)
        # The tags step follows, for the scan going to the profile's folder.
        if not wait_for(lambda: session.find_text(r"^Step 3 of 3$") and button(session, "mNextButton")
                        and button(session, "mNextButton").get("text", "").replace("&", "") == "Import", 30 * slow):
            raise RoadFailure("the tags step did not follow: %s" % session.summary())
        session.screenshot("tags")
        session.key("Escape")
        session.quit()
    print("road_import_fixed_destination: the profile with a fixed folder went on from its destination")


if __name__ == "__main__":
    main()
