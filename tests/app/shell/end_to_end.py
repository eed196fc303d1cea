#!/usr/bin/env python3
"""The real client from outside: log in as alice, see Contents, quit with Ctrl+Q.

Checks: exit status 0 within the limit, PROPFIND of /Contents/ and LOGOUT seen by the emulator, tabs.xml
written, no sanitizer or memcheck report.

    end_to_end.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import STEP_LIMIT, RoadFailure, Session, wait_for  # noqa: E402


def main():
    with Session(sys.argv) as session:
        session.login()
        # The title is the shown folder's name, set when the tab takes the folder and before its listing is
        # asked for: the listing is waited for as long as any step, not read at the title. The emulator
        # logs a request before it answers it.
        if not wait_for(lambda: any(method == "PROPFIND" and target.startswith("/Contents/")
                                    for _, method, target in session.requests()), STEP_LIMIT):
            raise RoadFailure("the emulator saw no PROPFIND of /Contents/: %s" % session.requests()[-20:])
        session.quit()
        if not any(method == "LOGOUT" for _, method, _ in session.requests()):
            raise RoadFailure("the emulator received no LOGOUT")
        tabs = [os.path.join(root, name) for root, _, names in os.walk(session.env["XDG_DATA_HOME"])
                for name in names if name == "tabs.xml"]
        if not tabs:
            raise RoadFailure("no tabs.xml was written")
    print("end_to_end: logged in, saw Contents, quit with status 0, LOGOUT sent, tabs saved")


if __name__ == "__main__":
    main()
