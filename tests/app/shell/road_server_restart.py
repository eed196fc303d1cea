#!/usr/bin/env python3
"""The server goes away and comes back while alice (reconnecting on) works, as a person meets it.

1. The server is gone when alice opens a folder: the reconnecting banner comes; when the server is back
   the banner goes and the folder shows its documents without a refresh of hers.
2. The server restarts while she is idle (it knows her login no more), a document is added to the folder
   meanwhile, and she presses F5 once: the window comes back on its own with the folder's documents, the new
   one among them, and the next folder she opens is read from the server.

    road_server_restart.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402
from road_server_gone import banner  # noqa: E402


def listed(session, name):
    return session.row("^%s$" % name, view="ContentOutlineView")


def main():
    with Session(sys.argv) as session:
        session.preferences("AutoReconnnect=true\n")
        session.login()
        session.wait_row("^Projects$", view="ContentOutlineView")

        # 1. Opened while the server is gone.
        session.stop_server()
        session.open_folder("Projects")
        if not wait_for(session.answering_alerts(lambda: banner(session)), 60, 0.5):
            raise RoadFailure("no reconnecting banner while the server is gone; windows: %s" % session.summary())
        session.start_server_again()
        if not wait_for(session.answering_alerts(lambda: banner(session) is None), 60, 0.5):
            raise RoadFailure("the banner stayed after the server came back; windows: %s" % session.summary())
        if not wait_for(lambda: listed(session, r"plan\.txt"), 30):
            raise RoadFailure("the folder opened while the server was gone stays empty after the reconnection; "
                              "windows: %s" % session.summary())
        session.screenshot("reopened")

        # 2. A restart the client did not see, with a document added meanwhile, then F5: the refused read is
        # sent again once the heartbeat has signed in anew, so the first F5 shows the new document.
        session.stop_server()
        with open(session.tree_path("Contents/Projects/added-meanwhile.txt"), "w") as added:
            added.write("added while the client was away\n")
        session.start_server_again()
        time.sleep(1)
        session.key("F5", window=session.main_window())
        wait_for(lambda: banner(session), 10)
        if not wait_for(session.answering_alerts(lambda: banner(session) is None and listed(session, r"plan\.txt")
                                                 and listed(session, r"added-meanwhile\.txt")), 60, 0.5):
            raise RoadFailure("the window did not come back after the server restarted: banner %r; log: %s; "
                              "windows: %s" % (banner(session), session.log_lines("Cancelled|expired"),
                                               session.summary()))
        before = len(session.requests())
        session.open_folder("Meetings")
        if not wait_for(lambda: any(method == "PROPFIND" and "Meetings" in target
                                    for _, method, target in session.requests()[before:]), 30):
            raise RoadFailure("the folder opened after the reconnection was not read from the server")
        session.screenshot("after-restart")
        session.quit()
    print("road_server_restart: a folder opened while the server was gone filled in after the reconnection; "
          "after a restart and F5 the window came back by itself")


if __name__ == "__main__":
    main()
