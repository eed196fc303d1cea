#!/usr/bin/env python3
"""Quitting while a large upload runs, as a person does with Ctrl+Q.

The server holds the upload back (the emulator's stall), so the upload is still running when the user
quits. Checks:
- the progress sheet is on the screen with the bytes of the upload;
- the main window's close box shows on the sheet that the quit waits, and "Don't Quit" takes it back;
- Ctrl+Q shows on the sheet that the quit waits for the upload, with "Don't Quit" and "Stop and Quit";
- "Don't Quit" takes the quit back: the client stays, the upload goes on;
- Ctrl+Q again and "Stop and Quit": the client ends with status 0, the local file is byte for byte what
  it was, and the server has no document of that name, also once it has read what reached it.

    road_quit_upload.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import RoadFailure, Session, wait_for  # noqa: E402
from road_add_many import choose_in_panel, wait_widget, widget  # noqa: E402

SIZE = 64 << 20
HELD = 45


def digest(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def main():
    with Session(sys.argv) as session:
        folder = os.path.join(session.work, "upload")
        os.makedirs(folder)
        big = os.path.join(folder, "big.bin")
        with open(big, "wb") as data:
            for _ in range(SIZE >> 20):
                data.write(os.urandom(1 << 20))
        before = digest(big)
        session.login()
        session.fault(method="PUT", path="/Contents/big.bin", action="stall", seconds=HELD)

        choose_in_panel(session, big)

        def count_text():
            return (widget(session, "progressWindow", "countTextField") or {}).get("text") or ""

        # The count line names the bytes once the first megabyte has gone.
        count = wait_for(lambda: count_text() if "of 64 MB" in count_text() else None, 60) or count_text()
        if "of 64 MB" not in count:
            raise RoadFailure("the progress sheet does not show the bytes: %r" % count)

        # The main window's close box asks the quit's question too, though the sheet holds the window.
        session.close_box()
        wait_widget(session, "progressWindow", "quitTextField", 20)
        if not session.alive():
            raise RoadFailure("the close box ended the client while the upload ran")
        session.click(wait_widget(session, "progressWindow", "dontQuitButton")["rect"])
        if not wait_for(lambda: not widget(session, "progressWindow", "quitTextField"), 20):
            raise RoadFailure("\"Don't Quit\" did not take back the close box's quit")

        # Ctrl+Q goes to the sheet, which is what has the keys while it is up.
        session.key("ctrl+q")
        wait_widget(session, "progressWindow", "quitTextField", 20)
        stop = wait_widget(session, "progressWindow", "cancelButton")
        if stop["text"] != "Stop and Quit":
            raise RoadFailure("the sheet's cancel button reads %r while the quit waits" % stop["text"])
        session.screenshot("quit-waits")

        session.click(wait_widget(session, "progressWindow", "dontQuitButton")["rect"])
        if not wait_for(lambda: not widget(session, "progressWindow", "quitTextField"), 20):
            raise RoadFailure("\"Don't Quit\" did not take the quit back")
        if not session.alive() or not widget(session, "progressWindow", "titleTextField"):
            raise RoadFailure("after \"Don't Quit\" the upload is not running on")

        session.key("ctrl+q")
        wait_widget(session, "progressWindow", "quitTextField", 20)
        session.click(wait_widget(session, "progressWindow", "cancelButton")["rect"])
        session.wait_exit()

        if digest(big) != before or not os.access(big, os.W_OK):
            raise RoadFailure("the local file changed")
        # The server reads what reached it once its hold ends; it must keep nothing of it.
        if not wait_for(lambda: any(method == "PUT" and target == "/Contents/big.bin"
                                    for _, method, target in session.requests()), HELD + 60):
            raise RoadFailure("the server never finished the held upload")
        objects = session.state().get("objects", {})
        if os.path.exists(session.tree_path("Contents/big.bin")) or \
                any(key.strip("/") == "Contents/big.bin" for key in objects):
            raise RoadFailure("the stopped upload left a document on the server")
    print("road_quit_upload: the quit waited on the sheet, Don't Quit kept the upload, Stop and Quit ended "
          "the client; local file unchanged, nothing stored")


if __name__ == "__main__":
    main()
