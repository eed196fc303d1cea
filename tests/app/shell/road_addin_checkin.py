#!/usr/bin/env python3
"""The demo's add-in "Set status" on a document that carries more tags than the add-in asks for.

Alice's /Contents/Projects/plan.txt carries, besides Customer, Status and Due date, a row colour, her own
e-mail subscription and the value of a tag that has no definition. Tools > Add-ins > Set status checks it
out, asks for its tags and checks it in. Checks: the tag dialog shows the document's own values (Customer
"Acme"), not blank rows; OK checks the document in; afterwards the server still holds every tag the dialog
did not show, the subscription among them, and the check-in removed nothing but the previous version's
comment (the new version has none); a tag of several values
(Keywords alpha, beta two, gamma) keeps every value.

    road_addin_checkin.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import re
import sys
import types

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "emulator"))
import emulator_harness as harness  # noqa: E402
from realclient import STEP_LIMIT, RoadFailure, Session, wait_for  # noqa: E402

DOCUMENT = "/Contents/Projects/plan.txt"
# Tags the add-in's dialog does not offer: (namespace, local name, value).
UNSHOWN = [("VELLOX:", "BackgroundColour", "#FFEEAA"), ("VELLOX:", "RetiredTag", "kept value"),
           ("VELLOX:", "EmailNotification", "alice@example.com")]
KEYWORDS = ["alpha", "beta two", "gamma"]


def in_window(session, title, pattern, kind=None):
    window = session.window(title)
    for widget in (window or {}).get("widgets", []):
        if kind and not re.search(kind, widget["class"]):
            continue
        if re.search(pattern, widget.get("text") or ""):
            return widget
    return None


def entry(session):
    return session.state().get("objects", {}).get(DOCUMENT.strip("/"), {})


def keywords(stored):
    values = stored.get("props", {}).get("{VELLOX:}Keywords", [])
    return [re.sub(r"<[^>]*>", "", value) for value in (values if isinstance(values, list) else [values])]


def main():
    with Session(sys.argv, demo=True) as session:
        slow = 4 if session.memcheck else 1
        alice = harness.Session(types.SimpleNamespace(port=int(session.port)), "alice", "alice")
        body = ('<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:V="VELLOX:"><D:set><D:prop>'
                + "".join("<V:%s>%s</V:%s>" % (local, text, local) for _, local, text in UNSHOWN)
                + "".join("<V:Keywords>%s</V:Keywords>" % text for text in KEYWORDS)
                + "</D:prop></D:set></D:propertyupdate>")
        status = alice.send("PROPPATCH", DOCUMENT, body)[0]
        if status != 207:
            raise RoadFailure("the road's own tags were refused: %s" % status)
        before = entry(session)
        if keywords(before) != KEYWORDS:
            raise RoadFailure("the road's own Keywords were not stored: %s" % keywords(before))
        session.login()
        session.click_row(r"^Projects$", double=True)
        session.click_row(r"^plan\.txt$")
        session.choose_menu("Tools", "Add-ins", "Set status")
        # The check-out may end with the download's own notice, as the preferences ask.
        wait_for(lambda: session.window(r"^(Download Completed|Already Held Locally)$") or session.window(r"^Comment and Tags$"), 60 * slow)
        if session.window(r"^(Download Completed|Already Held Locally)$"):
            session.settled_window(r"^(Download Completed|Already Held Locally)$")
            session.click(wait_for(lambda: in_window(session, r"^(Download Completed|Already Held Locally)$", r"^OK$", "Button"))["rect"])
        session.settled_window(r"^Comment and Tags$", limit=60 * slow)
        # The document's values, once they have arrived; never blank rows standing for them.
        if not wait_for(lambda: in_window(session, r"^Comment and Tags$", r"^Acme$"), STEP_LIMIT * slow):
            session.screenshot("blank-values")
            raise RoadFailure("the add-in's dialog does not show the document's Customer: %s" % session.summary())
        ok = wait_for(lambda: (in_window(session, r"^Comment and Tags$", r"^OK$", "Button") or {}).get("enabled") and
                      in_window(session, r"^Comment and Tags$", r"^OK$", "Button"), STEP_LIMIT * slow)
        if not ok:
            raise RoadFailure("OK of the add-in's dialog is not enabled: %s" % session.summary())
        session.click(ok["rect"])
        if not wait_for(lambda: any(line[1] == "CHECKIN" and line[2].endswith("plan.txt")
                                    for line in session.requests()) and not entry(session).get("checked_out"),
                        60 * slow):
            raise RoadFailure("the add-in did not check plan.txt in: %s" % session.summary())
        if session.find_text(r"could not check in|The server refused"):
            raise RoadFailure("the check-in was refused: %s" % session.summary())
        after = entry(session)
        # The previous version's comment is not the new one's: nothing was typed for it.
        lost = sorted(set(before.get("props", {})) - set(after.get("props", {})) - {"{DAV:}comment"})
        versions = after.get("versions", [])
        if not versions or versions[-1].get("comment"):
            raise RoadFailure("the new version carries a comment nobody typed: %r"
                              % (versions[-1].get("comment") if versions else None))
        if lost:
            raise RoadFailure("the check-in removed tags the dialog did not show: %s" % lost)
        if "{VELLOX:}Customer" not in after["props"] or "Acme" not in after["props"]["{VELLOX:}Customer"]:
            raise RoadFailure("Customer changed: %s" % after["props"].get("{VELLOX:}Customer"))
        if keywords(after) != KEYWORDS:
            raise RoadFailure("Keywords lost values in the check-in: %s" % keywords(after))
        subscription = after.get("user_props", {}).get("alice", {}).get("{VELLOX:}EmailNotification")
        if subscription != "alice@example.com":
            raise RoadFailure("alice's subscription went: %s" % after.get("user_props"))
        session.quit()
    print("road_addin_checkin: the add-in's check-in kept every tag its dialog did not show")


if __name__ == "__main__":
    main()
