"""The demo's layer (--demo sample/demo): added to the sample at start, once, without undoing later changes."""

import os
import unittest
import urllib.parse
import xml.etree.ElementTree as ET

import emulator_harness as h

DEMO = os.path.join(h.HERE, "sample", "demo")
PROJECTS = "/Contents/Projects/"


def propfind_all(s, path, depth="1"):
    return s.xml("PROPFIND", path, '<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:allprop/></D:propfind>',
                 {"Depth": depth})


# The properties a road of the README needs besides its folder's listing.
NAMED = ('<?xml version="1.0"?><D:propfind xmlns:D="DAV:" xmlns:V="VELLOX:" xmlns:R="RAZEZE:" xmlns:M="MERGE:">'
         "<D:prop><D:version-name/><V:checked-out-user/><V:EmailNotification/><V:filemetatags/>"
         "<R:ImportQuestion/><M:Client/></D:prop></D:propfind>")

NAMED_ID = ('<?xml version="1.0"?><D:propfind xmlns:D="DAV:" xmlns:V="VELLOX:">'
            "<D:prop><V:documentid/></D:prop></D:propfind>")

# The README's roads: login, folder, names its listing must hold, and properties of the folder ("") or of
# one of those names that must be there (None: present with any value).
ROADS = [
    ("browse, history and compare", "alice", "/Contents/Projects/", ["plan.txt", "budget.csv", "Meetings/"],
     {"plan.txt": {"{DAV:}version-name": "3"}, "": {"{VELLOX:}filemetatags": None}}),
    ("merge values of a master made here", "alice", "/Contents/Projects/", [], {"": {"{MERGE:}Client": "Acme Ltd"}}),
    ("Undo Check Out of alice's own check-out", "alice", "/Contents/Projects/Meetings/", ["agenda.txt"],
     {"agenda.txt": {"{VELLOX:}checked-out-user": "alice"}}),
    ("Create Document from Master", "alice", "/VelLoxConfig/MasterDocuments/",
     ["Cover letter.docx", "Letters/", "Reports/", "Snippets/"], {}),
    ("masters in sub-folders", "alice", "/VelLoxConfig/MasterDocuments/Letters/",
     ["Customer letter.docx", "Reminder.docx"], {}),
    ("snippets", "alice", "/VelLoxConfig/MasterDocuments/Snippets/", ["letterhead.docx", "closing.txt"], {}),
    ("personal values", "alice", "/Home/alice/", [".Preferences.xml", "Reviews/", "Clients/", "Details/"], {}),
    ("Import Profiles and Import", "alice", "/VelLoxConfig/ImportProfiles/",
     ["Front desk receipts.importprofile.xml", "Front desk projects.importprofile.xml"], {}),
    ("import questions and alice's subscription", "alice", "/Contents/Finance/Receipts/",
     ["2025/", "2026/", "Unsorted/"],
     {"": {"{RAZEZE:}ImportQuestion": "Which year?", "{VELLOX:}EmailNotification": "3"}}),
    ("colour tags and the folder's columns", "alice", "/Home/alice/Reviews/",
     ["bridge-review.txt", "notes.txt", "road-review.txt", "tunnel-review.txt"], {}),
    ("the mandatory-tags question", "alice", "/Home/alice/Clients/", [], {"": {"{VELLOX:}filemetatags": None}}),
    ("the details tab", "alice", "/Home/alice/Details/", ["first.txt", "third.txt", "survey.eml", "checked-out.txt"],
     {"checked-out.txt": {"{VELLOX:}checked-out-user": "bob"}}),
    ("Restore and Empty Trash", "alice", "/Trash/alice/Contents/Projects/", ["old-notes.txt"], {}),
    ("shared saved views", "alice", "/VelLoxConfig/Views/", ["7D3C5E0A-2F41-4B8E-9A61-0C2B7F1E4D55.xml"], {}),
    ("alice's saved views", "alice", "/Home/alice/.views/", ["0B9E4C2D-5A13-4F70-8C3E-61D2A4B7E9F0.xml"], {}),
    ("Reports", "alice", "/VelLoxConfig/Reports/", ["Documents by customer.vlreport.xml"], {}),
    ("templates", "alice", "/VelLoxConfig/Templates/",
     ["Projects.template.xml", "Retro.template.xml", "Mixed.template.xml", "Broken.template.xml"], {}),
    ("tag definitions", "admin", "/VelLoxConfig/MetaTags/", ["Project tags.xml", "Client tags.xml", "Detail tags.xml"],
     {}),
    ("Add-ins", "alice", "/VelLoxConfig/Client Extensions/", ["Set status.vlextension.xml"], {}),
    ("e-mail import", "admin", "/VelLoxConfig/Sync/Email/", ["alice/", "bob/", "emailsync.xml"], {}),
]


class DemoLayerTest(unittest.TestCase):
    def setUp(self):
        self.emu = h.Emulator("basic", extra_args=["--demo", DEMO])
        self.addCleanup(self.emu.stop)

    def test_layer_objects_values_and_generated_folder(self):
        alice = h.Session(self.emu, "alice", "alice")
        for path, status in [("/VelLoxConfig/MasterDocuments/Letters/Customer%20letter.docx", 200),
                             ("/VelLoxConfig/MasterDocuments/Snippets/letterhead.docx", 200),
                             ("/Home/alice/.Preferences.xml", 200),
                             ("/VelLoxConfig/ImportProfiles/Front%20desk%20receipts.importprofile.xml", 200)]:
            with self.subTest(path):
                self.assertEqual(alice.send("GET", path)[0], status)
        projects = propfind_all(alice, PROJECTS, "0")
        # The sample's own tags of the folder stay beside the layer's merge values.
        self.assertEqual(h.prop(projects, PROJECTS, "{MERGE:}Client").text, "Acme Ltd")
        self.assertIsNotNone(h.prop(projects, PROJECTS, "{VELLOX:}filemetatags"))
        receipts = propfind_all(alice, "/Contents/Finance/Receipts/")
        self.assertEqual(h.prop(receipts, "/Contents/Finance/Receipts/", "{RAZEZE:}ImportQuestion").text,
                         "Which year?")
        archive = h.hrefs(propfind_all(alice, "/Contents/Archive/"))
        self.assertEqual(len(archive), 2001)
        self.assertEqual(len(set(archive)), 2001)
        # Bob is not in Finance: the layer keeps the sample's permissions (unreadable is not found).
        bob = h.Session(self.emu, "bob", "bob")
        self.assertEqual(bob.send("PROPFIND", "/Contents/Finance/Receipts/", headers={"Depth": "0"})[0], 404)

    def test_each_road_of_the_readme_finds_what_it_needs(self):
        sessions = {}
        for road, login, folder, names, props in ROADS:
            with self.subTest(road):
                if login not in sessions:
                    sessions[login] = h.Session(self.emu, login, login)
                    self.addCleanup(sessions[login].close)
                quoted = urllib.parse.quote(folder)
                listing = sessions[login].xml("PROPFIND", folder, NAMED, {"Depth": "1"})
                hrefs = h.hrefs(listing)
                for name in names:
                    self.assertIn(quoted + urllib.parse.quote(name), hrefs)
                for name, wanted in props.items():
                    for prop_name, value in wanted.items():
                        found = h.prop(listing, quoted + urllib.parse.quote(name), prop_name)
                        self.assertIsNotNone(found, f"{name or folder} {prop_name}")
                        if value is not None:
                            self.assertEqual(found.text, value, f"{name or folder} {prop_name}")
        with self.subTest("the Shares section"):
            shares = ET.fromstring(sessions["alice"].send("LISTSHARES", "/")[2]).findall("share")
            self.assertEqual([(x.get("title"), x.get("path")) for x in shares],
                             [("Budget for Globex", "/Contents/Projects/budget.csv")])
            budget = sessions["alice"].xml("PROPFIND", "/Contents/Projects/budget.csv", NAMED_ID, {"Depth": "0"})
            self.assertEqual(shares[0].get("id"),
                             h.prop(budget, "/Contents/Projects/budget.csv", "{VELLOX:}documentid").text)
            link = f"http://127.0.0.1:{self.emu.port}/share/{shares[0].get('hash')}"
            self.assertEqual(shares[0].get("url"), link)
        add_in = sessions["alice"].send("GET", "/VelLoxConfig/Client Extensions/Set status.vlextension.xml")
        self.assertEqual(add_in[0], 200)
        self.assertIn(b'showindropdownmenu="yes"', add_in[2])

    def test_a_restart_keeps_what_the_user_changed(self):
        alice = h.Session(self.emu, "alice", "alice")
        gone = h.hrefs(propfind_all(alice, "/Contents/Archive/"))[1]
        self.assertIn(alice.send("DELETE", gone)[0], (200, 204))
        alice.xml("PROPPATCH", PROJECTS, '<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:M="MERGE:">'
                  '<D:set><D:prop><M:City>York</M:City></D:prop></D:set></D:propertyupdate>')
        before = sorted(h.hrefs(propfind_all(alice, "/Contents/Archive/")))
        alice.close()
        self.emu.restart()
        alice = h.Session(self.emu, "alice", "alice")
        self.assertEqual(sorted(h.hrefs(propfind_all(alice, "/Contents/Archive/"))), before)
        self.assertEqual(len(ET.fromstring(alice.send("LISTSHARES", "/")[2]).findall("share")), 1)
        self.assertEqual(h.prop(propfind_all(alice, PROJECTS, "0"), PROJECTS, "{MERGE:}City").text, "York")


if __name__ == "__main__":
    unittest.main()
