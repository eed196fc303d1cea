#!/usr/bin/env python3
"""A check-in the server cuts, as a person meets it on the real client.

Alice checks out Contents/Projects/plan.txt, edits her copy and checks it in with a comment while the
emulator cuts the upload (close-mid-request on the PUT, also on the client's one resend). Checks: the error
alert is mapped, active and names the document; the document is still checked out to alice and her copy is
byte-identical; Refresh (F5) reaches the server again; Check In and Undo Check Out in the Document menu and
the toolbar's Check-In are enabled without a menu opened first; the toolbar's Check-In opens the tag dialog
as the first time, in the same comment, selected, so a new one typed replaces it; Return there checks the document
in. The alert says what happened and what was kept, and no second alert follows it.

    road_checkin_failure.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realclient import STEP_LIMIT, RoadFailure, Session, wait_for  # noqa: E402

DOCUMENT = "/Contents/Projects/plan.txt"
COMMENT = "road comment"
RETRY_COMMENT = "Retry after cut"


def in_window(session, title, pattern, kind=None):
    """A visible widget of the window titled `title` whose text matches."""
    window = session.window(title)
    if not window:
        return None
    for widget in window.get("widgets", []):
        if kind and not re.search(kind, widget["class"]):
            continue
        if re.search(pattern, widget.get("text") or ""):
            return widget
    return None


def click_in_window(session, title, pattern, kind="Button"):
    # Clicked once the window manager has placed the window and given it the keys, as a person would.
    session.settled_window(title)
    widget = wait_for(lambda: in_window(session, title, pattern, kind))
    if not widget:
        raise RoadFailure("no %r in the window %r; windows: %s" % (pattern, title, session.summary()))
    session.click(widget["rect"])


def error_alert(session):
    """The visible alert that reports the failed check-in: (window, its texts)."""
    for window in session.windows():
        # Only the alert itself: the main window's widget list holds the texts of the dialogs it parents, and
        # the progress sheet names the run too.
        if not window.get("class", "").endswith("MessageBox"):
            continue
        texts = [w.get("text") or "" for w in window.get("widgets", [])]
        if "Error" in texts and any("plan.txt" in text for text in texts):
            return window, texts
    return None


def dismiss_error_alert(session):
    """Return on the error alert once it holds the keys: a busy client maps it a while before it has them,
    and a Return sent meanwhile reaches the window under it."""
    if not wait_for(lambda: (error_alert(session) or ({},))[0].get("active"), STEP_LIMIT):
        raise RoadFailure("the error alert never held the keys: %s" % session.summary())
    session.key("Return")
    if not wait_for(lambda: not error_alert(session), STEP_LIMIT):
        raise RoadFailure("the alert did not close")


def checked_out_to(session):
    entry = session.state().get("objects", {}).get(DOCUMENT.strip("/"), {})
    return entry.get("checked_out") or ""


def requests_of(session, method, target=None):
    return [line for line in session.requests() if line[1] == method and (target is None or line[2] == target)]


def choose_when_enabled(session, *path, limit=30):
    """A menu item chosen once the client has taken in what enables it: the server's state (which the
    road reads) can be ahead of the client's, more so in a sanitizer build."""
    deadline = time.monotonic() + limit
    while True:
        try:
            return session.choose_menu(*path)
        except RoadFailure as failure:
            if "is disabled" not in str(failure) or time.monotonic() > deadline:
                raise
            time.sleep(1)


def toolbar_check_in(session, enabled=True):
    """The main window's toolbar button Check-In (only when enabled, unless `enabled` is None)."""
    for window, widget in session.widgets():
        if (window.get("name") == "mainWindow" and widget["class"] == "QToolButton"
                and (widget.get("text") or "").replace("&", "") == "Check-In"
                and (enabled is None or widget["enabled"] == enabled)):
            return widget
    return None


def check_in_with(session, type_comment):
    """Document > Check In on the selected document; answers its tag dialog."""
    choose_when_enabled(session, "Document", "Check-In to Confirm Changes")
    # Its rows are read once the window manager has placed it: read before, the comment's cell lay where the
    # dialog first stood, and the click went to the desktop.
    session.settled_window(r"^Comment and Tags$")
    if type_comment:
        # The value cell right of the row's name "Comment".
        name = wait_for(lambda: in_window(session, r"^Comment and Tags$", r"^Comment$"))
        if not name:
            raise RoadFailure("the tag dialog has no Comment row: %s" % session.summary())
        x, y, width, height = name["rect"]
        session.click_at(x + width + 60, y + height // 2)
        if not wait_for(lambda: re.search("Edit", session.inspect().get("focus", {}).get("class", "")), 10):
            raise RoadFailure("the comment row is not being edited: %s" % session.inspect().get("focus"))
        # The row may hold the last version's comment: replaced by the new one.
        session.key("ctrl+a")
        session.type(COMMENT)
        # A busy client may take the keys some time after they were sent: OK only once the editor holds them.
        if not wait_for(lambda: session.inspect().get("focus", {}).get("text") == COMMENT, 20):
            raise RoadFailure("the comment was not taken: %s" % session.inspect().get("focus"))
    click_in_window(session, r"^Comment and Tags$", r"^OK$")


def check_out_plan(session):
    """Projects > plan.txt > Document > Check Out; answers the working copy's path."""
    session.click_row(r"^Projects$", double=True)
    session.click_row(r"^plan\.txt$")
    session.choose_menu("Document", "Check-Out to Edit (Lock)")
    # The dialog after a download shows only where the preferences ask for it.
    wait_for(lambda: session.window(r"^(Download Completed|Already Held Locally)$") or checked_out_to(session) == "alice", 30)
    if session.window(r"^(Download Completed|Already Held Locally)$"):
        click_in_window(session, r"^(Download Completed|Already Held Locally)$", r"^OK$")
        session.wait_gone(r"^Open with:$")
    if not wait_for(lambda: checked_out_to(session) == "alice", 20):
        raise RoadFailure("plan.txt was not checked out")
    copies = [os.path.join(root, name) for root, _, names in os.walk(os.path.join(session.home, "VelLox"))
              for name in names if name == "plan.txt"]
    if len(copies) != 1:
        raise RoadFailure("expected one working copy of plan.txt, found %s" % copies)
    return copies[0]


def expect_checked_in(session, content, limit=30):
    """The retry ends with plan.txt checked in, no error shown and `content` stored on the server."""
    if not wait_for(lambda: checked_out_to(session) == "", limit):
        raise RoadFailure("the retry did not check plan.txt in; windows: %s; requests: %s"
                          % (session.summary(), session.requests()[-12:]))
    if error_alert(session):
        raise RoadFailure("the retry showed an error")
    with open(session.tree_path(DOCUMENT), "rb") as stored:
        if stored.read() != content:
            raise RoadFailure("the server does not hold the edited content")


def main():
    with Session(sys.argv) as session:
        session.login()
        copy = check_out_plan(session)
        with open(copy, "ab") as local:
            local.write(b"\nEdited on the road.\n")
        with open(copy, "rb") as local:
            edited = local.read()

        session.fault(method="PUT", path=DOCUMENT, action="close-mid-request", times=2)
        check_in_with(session, True)
        found = wait_for(lambda: error_alert(session))
        if not found:
            raise RoadFailure("no error alert for the cut check-in; windows: %s" % session.summary())
        alert, texts = found
        session.screenshot("alert")
        if not (alert["active"] or alert["modal"]):
            raise RoadFailure("the error alert is not in front: %s" % alert)
        if not any("Check in: plan.txt" in text for text in texts):
            raise RoadFailure("the alert does not say what failed: %s" % texts)
        # What happened and what was kept, in words a person reads; the exception's text is for the log.
        if not any(text.startswith("The connection to the server broke.") and "edits are kept" in text
                   for text in texts) or any("Socket Exception" in text for text in texts):
            raise RoadFailure("the alert does not say what happened and what was kept: %s" % texts)
        dismiss_error_alert(session)
        # Whether the client sent the cut upload once more depends on how the cut reached it.
        session.control("DELETE", "faults")

        if checked_out_to(session) != "alice":
            raise RoadFailure("plan.txt is no longer checked out to alice: %r" % checked_out_to(session))
        with open(copy, "rb") as local:
            if local.read() != edited:
                raise RoadFailure("the working copy changed after the failed check-in")
        if any(status.startswith("2") for status, _, _ in requests_of(session, "CHECKIN")):
            raise RoadFailure("a CHECKIN went through although the upload was cut")

        # The connection serves again: Refresh reads the folder.
        before = len(requests_of(session, "PROPFIND"))
        session.key("F5", window=session.main_window())
        if not wait_for(lambda: len(requests_of(session, "PROPFIND")) > before, 20):
            raise RoadFailure("F5 sent no request after the failed check-in")
        # One failure, one alert: no second one about the connection.
        if any(window.get("class", "").endswith("MessageBox") for window in session.windows()):
            raise RoadFailure("a second alert followed the failure: %s" % session.summary())

        # The commands follow the document's state without a menu being opened first: Check In and Undo Check
        # Out in the Document menu and the toolbar's Check-In.
        session.click_row(r"^plan\.txt$")

        def commands_follow():
            check_in = session.action(("Document", "Check-In to Confirm Changes"))
            undo = session.action(("Document", "Undo Lock (Discard Changes)"))
            return check_in and check_in["enabled"] and undo and undo["enabled"] and toolbar_check_in(session)
        if not wait_for(commands_follow, 30):
            raise RoadFailure("after the failure the commands do not follow plan.txt: Check In %s, Undo Check Out "
                              "%s, toolbar %s" % (session.action(("Document", "Check-In to Confirm Changes")),
                                                  session.action(("Document", "Undo Lock (Discard Changes)")),
                                                  toolbar_check_in(session, enabled=None)))

        # The retry from the toolbar: its dialog offers the comment typed before, selected, so what is typed
        # replaces it; Return presses OK.
        session.click(toolbar_check_in(session)["rect"])
        session.settled_window(r"^Comment and Tags$")
        if not wait_for(lambda: in_window(session, r"^Comment and Tags$", "^" + COMMENT + "$"), 20):
            raise RoadFailure("the tag dialog does not offer the comment again: %s" % session.summary())
        # As the first time: the keys go to the comment, whose remembered text is selected, and never to the
        # mandatory Customer.
        if not wait_for(lambda: session.inspect().get("focus", {}).get("text") == COMMENT, 10):
            raise RoadFailure("the retried sheet does not open in the comment: %s" % session.inspect().get("focus"))
        session.type(RETRY_COMMENT)
        if not wait_for(lambda: session.inspect().get("focus", {}).get("text") == RETRY_COMMENT, 20):
            raise RoadFailure("the typed comment did not replace the old one: %s" % session.inspect().get("focus"))
        session.key("Return")
        expect_checked_in(session, edited)
        versions = session.state().get("objects", {}).get(DOCUMENT.strip("/"), {}).get("versions", [])
        if not versions or versions[-1].get("comment") != RETRY_COMMENT:
            raise RoadFailure("the new version's comment is %r" % (versions[-1].get("comment") if versions else None))
        session.quit()
    print("road_checkin_failure: the cut check-in was shown, nothing was lost, the retry with the same "
          "comment checked plan.txt in")


if __name__ == "__main__":
    main()
