"""The demo's layer (--demo sample/demo): added to the sample at start, once, without undoing later changes."""

import os
import unittest

import emulator_harness as h

DEMO = os.path.join(h.HERE, "sample", "demo")
PROJECTS = "/Contents/Projects/"


def propfind_all(s, path, depth="1"):
    return s.xml("PROPFIND", path, '<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:allprop/></D:propfind>',
                 {"Depth": depth})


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
        self.assertEqual(h.prop(propfind_all(alice, PROJECTS, "0"), PROJECTS, "{MERGE:}City").text, "York")


if __name__ == "__main__":
    unittest.main()
