#!/usr/bin/env python3
"""The server goes away in the middle of a large check-in, as a person meets it on the real client.

Alice (reconnecting on) checks out Contents/Projects/plan.txt, makes her copy 40 MB and checks it in; while
the upload is under way the server process is killed. Checks: the error alert names the document; the
reconnecting banner says the cut transfer has stopped (it promises no resumption); when the server is back
the banner goes, the document is still checked out to alice, her copy is byte-identical, and checking in
again stores it.

    road_server_gone.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402
from road_checkin_failure import (DOCUMENT, check_in_with, check_out_plan, checked_out_to,  # noqa: E402
                                  dismiss_error_alert, error_alert, expect_checked_in)

SIZE = 40 * 1024 * 1024


def banner(session):
    """The reconnecting banner's text while it is shown."""
    for _, widget in session.widgets():
        if widget.get("name") == "reconnectingText" and widget.get("visible", True):
            return widget.get("text") or ""
    return None


def main():
    with Session(sys.argv) as session:
        session.preferences("AutoReconnnect=true\n")
        session.login()
        copy = check_out_plan(session)
        with open(copy, "ab") as local:
            block = os.urandom(1024 * 1024)
            for _ in range(SIZE // len(block)):
                local.write(block)
        with open(copy, "rb") as local:
            edited = local.read()

        # The upload is held at the server until the server is gone: the cut comes mid-transfer every time.
        session.fault(method="PUT", path=DOCUMENT, action="stall", seconds=600)
        check_in_with(session, False)
        if not wait_for(lambda: any("Check In File: plan.txt" in (w.get("text") or "") for _, w in session.widgets()),
                        30):
            raise RoadFailure("no progress of the check-in was shown; windows: %s" % session.summary())
        session.screenshot("uploading")
        session.stop_server()

        found = wait_for(lambda: error_alert(session), 60)
        if not found:
            raise RoadFailure("no error alert for the check-in the lost server cut; windows: %s"
                              % session.summary())
        session.screenshot("alert")
        dismiss_error_alert(session)
        # Work that needed the server meanwhile (the document's state read again) says the connection is
        # broken, whenever it runs; the person answers each such alert (the reconnecting waits while one is
        # open).
        told = []

        def answered(condition):
            return session.answering_alerts(condition, told)
        text = wait_for(answered(lambda: banner(session)), 90, 1)
        if not text:
            raise RoadFailure("no reconnecting banner while the server is gone; windows: %s" % session.summary())
        session.screenshot("reconnecting")
        if "continues" in text or "stopped" not in text:
            raise RoadFailure("the banner promises what the client does not do: %r" % text)

        session.start_server_again()
        if not wait_for(answered(lambda: banner(session) is None), 60, 1):
            raise RoadFailure("the banner stayed after the server came back: %r; windows: %s"
                              % (banner(session), session.summary()))
        print("alerts while the server was gone: %s" % told)
        if checked_out_to(session) != "alice":
            raise RoadFailure("plan.txt is no longer checked out to alice: %r" % checked_out_to(session))
        if open(copy, "rb").read() != edited:
            raise RoadFailure("the working copy changed after the cut check-in")

        session.click_row(r"^plan\.txt$")
        check_in_with(session, False)
        expect_checked_in(session, edited, 60)
        session.quit()
    print("road_server_gone: the lost server's cut was shown, the banner promised nothing, nothing was lost, "
          "checking in again stored the file")


if __name__ == "__main__":
    main()
