"""Reading folders, the check-out/check-in cycle, transfers and the namespace methods."""

import gzip
import os
import socket
import threading
import unittest

import emulator_harness as h
from emulator_harness import D, V, EmulatorTest, hrefs, prop, propfind

PLAN = "/Contents/Projects/plan.txt"
UPDATE = ('<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:V="VELLOX:">'
          '<D:remove><D:prop><D:getcontentlength/><V:Status/></D:prop></D:remove>'
          '<D:set><D:prop><V:Customer>Initech</V:Customer><V:checksum>abc</V:checksum>'
          '<D:displayname>renamed</D:displayname></D:prop></D:set></D:propertyupdate>')


class ListingTest(EmulatorTest):
    def test_depths(self):
        s = self.session("alice")
        body = propfind(["displayname", "resourcetype"])
        cases = [
            ("0", ["/Contents/Projects/"]),
            ("1", ["/Contents/Projects/", "/Contents/Projects/Meetings/", "/Contents/Projects/budget.csv",
                   "/Contents/Projects/plan.txt"]),
            ("infinity", ["/Contents/Projects/", "/Contents/Projects/Meetings/",
                          "/Contents/Projects/Meetings/kickoff.txt", "/Contents/Projects/budget.csv",
                          "/Contents/Projects/plan.txt"]),
        ]
        for depth, expected in cases:
            with self.subTest(depth=depth):
                ms = s.xml("PROPFIND", "/Contents/Projects/", body, {"Depth": depth})
                self.assertEqual(sorted(hrefs(ms)), sorted(expected))
                self.assertIsNotNone(prop(ms, "/Contents/Projects/", D + "resourcetype").find(D + "collection"))

    def test_named_properties_and_missing_ones(self):
        s = self.session("alice")
        names = propfind(["version-name", "checked-in", "checked-out", "getcontentlength"]).replace(
            "</D:prop>", '<V:documentid xmlns:V="VELLOX:"/><V:Customer xmlns:V="VELLOX:"/>'
                         '<V:Amount xmlns:V="VELLOX:"/><D:current-user-privilege-set/></D:prop>')
        ms = s.xml("PROPFIND", PLAN, names, {"Depth": "0"})
        self.assertEqual(prop(ms, PLAN, D + "version-name").text, "3")
        self.assertIsNotNone(prop(ms, PLAN, D + "checked-in"))
        self.assertIsNone(prop(ms, PLAN, D + "checked-out"))
        self.assertEqual(prop(ms, PLAN, V + "Customer").text, "Acme")
        self.assertIsNone(prop(ms, PLAN, V + "Amount"))
        statuses = [ps.findtext(D + "status") for ps in ms.iter(D + "propstat")]
        self.assertEqual(sorted(statuses), ["HTTP/1.1 200 OK", "HTTP/1.1 404 Not Found"])
        privs = {p[0].tag for p in prop(ms, PLAN, D + "current-user-privilege-set")}
        self.assertEqual(privs, {V + "read", V + "write", V + "delete"})

    def test_allprop_and_empty_body(self):
        s = self.session("alice")
        for body in ('<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:allprop/></D:propfind>', ""):
            ms = s.xml("PROPFIND", PLAN, body, {"Depth": "0"})
            self.assertEqual(prop(ms, PLAN, D + "displayname").text, "plan.txt")
            self.assertEqual(prop(ms, PLAN, V + "Status").text, "Open")

    def test_several_values_and_who_checked_in(self):
        s = self.session("alice")
        folder = "/Home/alice/Details/"
        names = propfind(["checked-in-user"]).replace(
            "</D:prop>", '<V:Region xmlns:V="VELLOX:"/><V:checked-in-user-displayname xmlns:V="VELLOX:"/>'
                         '<V:initialcreator-user-displayname xmlns:V="VELLOX:"/></D:prop>')
        ms = s.xml("PROPFIND", folder, names, {"Depth": "0"})
        regions = [e.text for e in ms.iter(V + "Region")]
        self.assertEqual(regions, ["North", "East", "Central"])
        self.assertEqual(prop(ms, folder, V + "initialcreator-user-displayname").text, "Ada Admin")
        self.assertIsNone(prop(ms, folder, D + "checked-in-user"))
        third = folder + "third.txt"
        ms = s.xml("PROPFIND", third, names, {"Depth": "0"})
        self.assertEqual(prop(ms, third, D + "checked-in-user").text, "alice")
        self.assertEqual(prop(ms, third, V + "checked-in-user-displayname").text, "Alice Archer")
        # In one request the first set of a name replaces its values and later ones add to them.
        body = ('<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:V="VELLOX:"><D:set><D:prop>'
                '<V:Region>West</V:Region><V:Region>South</V:Region></D:prop></D:set></D:propertyupdate>')
        s.xml("PROPPATCH", folder, body)
        ms = s.xml("PROPFIND", folder, names, {"Depth": "0"})
        self.assertEqual([e.text for e in ms.iter(V + "Region")], ["West", "South"])

    def test_rights_hide_and_refuse(self):
        bob = self.session("bob")
        ms = bob.xml("PROPFIND", "/Contents/", propfind(["displayname"]), {"Depth": "1"})
        self.assertNotIn("/Contents/Finance/", hrefs(ms))
        self.assertEqual(bob.send("GET", "/Contents/Finance/invoice-2024.txt")[0], 404)
        ms = bob.xml("PROPFIND", "/Home/", propfind(["displayname"]), {"Depth": "1"})
        self.assertEqual(hrefs(ms), ["/Home/", "/Home/bob/"])
        alice = self.session("alice")
        ms = alice.xml("PROPFIND", "/Contents/", propfind(["displayname"]), {"Depth": "1"})
        self.assertIn("/Contents/Finance/", hrefs(ms))

    def test_bpropfind_leaves_out_missing_targets(self):
        s = self.session("alice")
        body = ('<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:target><D:href>/Contents/Projects/plan.txt'
                '</D:href><D:href>/Contents/gone.txt</D:href><D:href>/Contents/Projects/</D:href></D:target>'
                '<D:prop><D:displayname/></D:prop></D:propfind>')
        ms = s.xml("BPROPFIND", "/", body, {"Depth": "0"})
        self.assertEqual(hrefs(ms), [PLAN, "/Contents/Projects/"])

    def test_gzip_when_asked(self):
        s = self.session("alice")
        status, r, payload = s.send("PROPFIND", "/", propfind(["displayname"]),
                                    {"Depth": "infinity", "Accept-Encoding": "gzip"})
        self.assertEqual(status, 207)
        self.assertEqual(r.getheader("Content-Encoding"), "gzip")
        self.assertIn(b"multistatus", gzip.decompress(payload))


class CheckoutCycleTest(EmulatorTest):
    def test_checkout_put_proppatch_checkin(self):
        alice, bob = self.session("alice"), self.session("bob")
        self.assertEqual(alice.send("PUT", PLAN, "edit without check-out")[0], 409)
        self.assertEqual(alice.send("CHECKOUT", PLAN)[0], 200)
        self.assertEqual(alice.send("CHECKOUT", PLAN)[0], 409)
        status, r, _ = bob.send("CHECKOUT", PLAN)
        self.assertEqual(status, 423)
        self.assertIn("alice", r.getheader("x-vellox-message"))
        self.assertEqual(bob.send("PUT", PLAN, "bob was here")[0], 423)
        self.assertEqual(bob.send("CHECKIN", PLAN)[0], 403)
        ms = alice.xml("PROPFIND", PLAN, propfind(["checked-out", "checked-in"]).replace(
            "</D:prop>", '<V:checked-out-user xmlns:V="VELLOX:"/></D:prop>'), {"Depth": "0"})
        self.assertEqual(prop(ms, PLAN, V + "checked-out-user").text, "alice")
        self.assertIsNone(prop(ms, PLAN, D + "checked-in"))
        self.assertEqual(alice.send("PUT", PLAN, "version four")[0], 204)
        ms = alice.xml("PROPPATCH", PLAN, UPDATE)
        per_prop = {el.tag: ps.findtext(D + "status") for ps in ms.iter(D + "propstat") for el in ps.find(D + "prop")}
        self.assertEqual(per_prop[D + "getcontentlength"], "HTTP/1.1 200 OK")
        self.assertEqual(per_prop[V + "Customer"], "HTTP/1.1 200 OK")
        self.assertEqual(per_prop[D + "displayname"], "HTTP/1.1 403 Forbidden")
        self.assertEqual(alice.send("CHECKIN", PLAN)[0], 201)
        ms = alice.xml("REPORT", PLAN, '<?xml version="1.0"?><D:version-tree xmlns:D="DAV:"><D:prop>'
                                      '<D:version-name/><V:Customer xmlns:V="VELLOX:"/></D:prop></D:version-tree>')
        self.assertEqual(hrefs(ms), [PLAN + f"?version={n}" for n in (4, 3, 2, 1)])
        self.assertEqual(prop(ms, PLAN + "?version=4", V + "Customer").text, "Initech")
        self.assertEqual(prop(ms, PLAN + "?version=3", V + "Customer").text, "Acme")
        self.assertEqual(alice.send("GET", PLAN)[2], b"version four")
        self.assertTrue(alice.send("GET", PLAN + "?version=1")[2].startswith(b"Project plan"))
        self.assertEqual(alice.send("GET", PLAN + "?version=9")[0], 404)
        ms = alice.xml("PROPFIND", PLAN + "?version=2", propfind(["version-name"]), {"Depth": "0"})
        self.assertEqual(prop(ms, PLAN + "?version=2", D + "version-name").text, "2")
        self.assertEqual(alice.send("CHECKIN", PLAN)[0], 409)

    def test_uncheckout_restores_latest_version(self):
        alice = self.session("alice")
        before = alice.send("GET", PLAN)[2]
        alice.send("CHECKOUT", PLAN)
        alice.send("PUT", PLAN, "scratch")
        self.assertEqual(alice.send("UNCHECKOUT", PLAN)[0], 200)
        self.assertEqual(alice.send("GET", PLAN)[2], before)
        self.assertEqual(alice.send("UNCHECKOUT", PLAN)[0], 409)

    def test_capability_codes_are_enforced_by_the_server(self):
        viewer = self.session("viewer")
        cases = [
            ("CHECKOUT", PLAN, {}, 403),
            ("DELETE", "/Contents/Projects/budget.csv", {}, 403),
            ("MKCOL", "/Contents/Projects/Mine/", {}, 403),
            ("VelloxRename", PLAN, {"x-vellox-rename_NewName": "x.txt"}, 403),
            ("MOVE", PLAN, {"Destination": "/Contents/plan.txt"}, 403),
            ("MKCOL", "/Home/viewer/.views/Mine/", {}, 201),
            ("GET", PLAN, {}, 200),
        ]
        for method, path, headers, status in cases:
            with self.subTest(method=method, path=path):
                status_got, r, _ = viewer.send(method, path, headers=headers)
                self.assertEqual(status_got, status, r.getheader("x-vellox-message"))

    def test_administrator_may_end_another_users_checkout(self):
        alice, admin = self.session("alice"), self.session("admin")
        alice.send("CHECKOUT", PLAN)
        self.assertEqual(admin.send("CHECKIN", PLAN)[0], 201)

    def test_upload_sequence_and_versioning(self):
        s = self.session("alice")
        path = "/Contents/Projects/new report.txt"
        self.assertEqual(s.send("PUT", path, "draft")[0], 201)
        self.assertEqual(s.send("PUT", path, "draft 2")[0], 204)
        s.xml("PROPPATCH", path, UPDATE)
        ms = s.xml("PROPFIND", path, propfind(["checked-in", "version-name"]), {"Depth": "0"})
        self.assertIsNone(prop(ms, "/Contents/Projects/new%20report.txt", D + "checked-in"))
        self.assertEqual(s.send("CHECKOUT", path)[0], 409)
        self.assertEqual(s.send("VERSION-CONTROL", path)[0], 200)
        ms = s.xml("PROPFIND", path, propfind(["checked-in", "version-name"]), {"Depth": "0"})
        self.assertEqual(prop(ms, "/Contents/Projects/new%20report.txt", D + "version-name").text, "1")

    def test_an_uploaded_message_carries_its_mail_tags(self):
        """An .msg (an Outlook message) and an .eml uploaded: the server reads their headers and
        attachment names into "email:" tags; a plain file gets none."""
        fixtures = os.environ.get("VELLOX_FIXTURES_DIR") or os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "shared", "fixtures")
        msg = os.path.join(fixtures, "msg", "unicode.msg")
        if not os.path.exists(msg):
            self.skipTest("the shared fixtures are absent: " + msg)
        s = self.session("alice")
        E = "{email:}"
        names = ('<?xml version="1.0"?><D:propfind xmlns:D="DAV:" xmlns:E="email:"><D:prop><E:Subject/>'
                 '<E:From/><E:To/><E:Cc/><E:Date/><E:Attachment-Count/><E:Attachment-Name/></D:prop>'
                 '</D:propfind>')
        cases = [("unicode.msg", msg, {"Subject": "Test for TIF files", "From": "Brian Zhou <brizhou@gmail.com>",
                                       "To": "brianzhou@me.com", "Cc": "Brian Zhou",
                                       "Date": "Mon, 18 Nov 2013 08:26:24 +0000", "Attachment-Count": "2"},
                  ["import OleFileIO.tif", "raised value error.tif"]),
                 ("plain_jpeg_attached.eml", os.path.join(fixtures, "msg", "plain_jpeg_attached.eml"),
                  {"Subject": "test", "Attachment-Count": "1"}, ["test.jpg"])]
        for name, source, expected, attachments in cases:
            with self.subTest(name):
                with open(source, "rb") as f:
                    self.assertEqual(s.send("PUT", "/Contents/Projects/" + name, f.read())[0], 201)
                ms = s.xml("PROPFIND", "/Contents/Projects/" + name, names, {"Depth": "0"})
                for tag, value in expected.items():
                    found = prop(ms, "/Contents/Projects/" + name, E + tag)
                    self.assertEqual(found.text if found is not None else None, value, tag)
                self.assertEqual([e.text for e in ms.iter(E + "Attachment-Name")], attachments)
        self.assertEqual(s.send("PUT", "/Contents/Projects/plain.txt", "no mail")[0], 201)
        ms = s.xml("PROPFIND", "/Contents/Projects/plain.txt", names, {"Depth": "0"})
        self.assertIsNone(prop(ms, "/Contents/Projects/plain.txt", E + "Subject"))

    def test_put_streamed_chunked_after_100_continue(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        auth = s.auth_header("PUT", "/Contents/Projects/big.bin")
        sock = socket.create_connection(("127.0.0.1", self.emu.port), timeout=10)
        try:
            sock.sendall(("PUT /Contents/Projects/big.bin HTTP/1.1\r\nHost: x\r\nAuthorization: " + auth +
                          "\r\nContent-Type: application/octet-stream\r\nExpect: 100-continue\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n").encode())
            self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 100 Continue\r\n\r\n"))
            data = bytes(range(256)) * 400
            for i in range(0, len(data), 30000):
                piece = data[i:i + 30000]
                sock.sendall(f"{len(piece):x}\r\n".encode() + piece + b"\r\n")
            sock.sendall(b"0\r\n\r\n")
            self.assertTrue(sock.recv(100).startswith(b"HTTP/1.1 201"))
        finally:
            sock.close()
        status, r, payload = s.send("GET", "/Contents/Projects/big.bin")
        self.assertEqual(payload, data)
        self.assertEqual(r.getheader("Transfer-Encoding"), "chunked")

    def test_refused_put_gets_no_100_and_closes(self):
        sock = socket.create_connection(("127.0.0.1", self.emu.port), timeout=10)
        try:
            sock.sendall(b"PUT /Contents/x.txt HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                         b"Content-Length: 5\r\n\r\n")
            reply = sock.recv(4096)
            self.assertTrue(reply.startswith(b"HTTP/1.1 401"))
            self.assertIn(b"Connection: close", reply)
        finally:
            sock.close()


class NamespaceTest(EmulatorTest):
    def test_mkcol_statuses(self):
        alice, bob = self.session("alice"), self.session("bob")
        cases = [
            (alice, "/Contents/Projects/New/", 201),
            (alice, "/Contents/Projects/New/", 405),
            (alice, "/Contents/Missing/Child/", 409),
            (bob, "/Contents/Finance/Secret/", 403),
            (bob, "/Home/alice/Mine/", 403),
        ]
        for s, path, status in cases:
            with self.subTest(path=path, user=s.login):
                self.assertEqual(s.send("MKCOL", path)[0], status)

    def test_copy_and_move_never_overwrite_with_f(self):
        s = self.session("alice")
        dest = f"http://127.0.0.1:{self.emu.port}/Contents/Projects/Meetings/plan.txt"
        self.assertEqual(s.send("COPY", PLAN, headers={"Destination": dest, "Overwrite": "F"})[0], 201)
        self.assertEqual(s.send("COPY", PLAN, headers={"Destination": dest, "Overwrite": "F"})[0], 412)
        self.assertEqual(s.send("MOVE", "/Contents/Projects/budget.csv",
                                headers={"Destination": dest, "Overwrite": "F"})[0], 412)
        ms = s.xml("PROPFIND", "/Contents/Projects/Meetings/plan.txt", propfind(["version-name"]), {"Depth": "0"})
        self.assertEqual(prop(ms, "/Contents/Projects/Meetings/plan.txt", D + "version-name").text, "1")
        moved = f"http://127.0.0.1:{self.emu.port}/Contents/budget.csv"
        ids = propfind(["version-name"]).replace("</D:prop>", '<V:documentid xmlns:V="VELLOX:"/></D:prop>')
        before = s.xml("PROPFIND", "/Contents/Projects/budget.csv", ids, {"Depth": "0"})
        self.assertEqual(s.send("MOVE", "/Contents/Projects/budget.csv",
                                headers={"Destination": moved, "Overwrite": "F"})[0], 201)
        after = s.xml("PROPFIND", "/Contents/budget.csv", ids, {"Depth": "0"})
        self.assertEqual(prop(before, "/Contents/Projects/budget.csv", V + "documentid").text,
                         prop(after, "/Contents/budget.csv", V + "documentid").text)
        self.assertEqual(prop(after, "/Contents/budget.csv", D + "version-name").text, "2")
        self.assertEqual(s.send("GET", "/Contents/Projects/budget.csv")[0], 404)

    def test_copy_onto_own_checked_out_document_becomes_its_content(self):
        alice, bob = self.session("alice"), self.session("bob")
        target = "/Contents/Projects/Meetings/kickoff.txt"
        self.assertEqual(bob.send("CHECKOUT", target)[0], 200)
        self.assertEqual(alice.send("COPY", PLAN, headers={"Destination": target, "Overwrite": "F"})[0], 423)
        bob.send("UNCHECKOUT", target)
        self.assertEqual(alice.send("CHECKOUT", target)[0], 200)
        self.assertEqual(alice.send("COPY", PLAN, headers={"Destination": target, "Overwrite": "F"})[0], 204)
        self.assertEqual(alice.send("CHECKIN", target)[0], 201)
        self.assertEqual(alice.send("GET", target)[2], alice.send("GET", PLAN)[2])
        ms = alice.xml("PROPFIND", target, propfind(["version-name"]), {"Depth": "0"})
        self.assertEqual(prop(ms, target, D + "version-name").text, "2")

    def test_folders_keep_their_contents_when_moved_or_renamed(self):
        s = self.session("alice")
        s.send("VelloxRename", "/Contents/Projects/", headers={"x-vellox-rename_NewName": "Work"})
        s.send("MOVE", "/Contents/Work/Meetings/", headers={"Destination": "/Contents/Minutes/"})
        s.send("COPY", "/Contents/Minutes/", headers={"Destination": "/Contents/Minutes copy/"})
        s.send("MOVE", "/Contents/Minutes copy/", headers={"Destination": "/Contents/Minutes/", "Overwrite": "T"})
        ms = s.xml("PROPFIND", "/Contents/", propfind(["displayname"]), {"Depth": "infinity"})
        self.assertEqual(sorted(hrefs(ms)), ["/Contents/", "/Contents/Finance/", "/Contents/Finance/invoice-2024.txt",
                                             "/Contents/Minutes/", "/Contents/Minutes/kickoff.txt",
                                             "/Contents/Work/", "/Contents/Work/budget.csv",
                                             "/Contents/Work/plan.txt"])
        self.assertEqual(s.send("GET", "/Contents/Work/plan.txt")[0], 200)
        self.assertEqual(s.send("GET", "/Contents/Minutes/kickoff.txt")[0], 200)

    def test_checked_out_source_cannot_move(self):
        alice, bob = self.session("alice"), self.session("bob")
        alice.send("CHECKOUT", PLAN)
        self.assertEqual(bob.send("MOVE", PLAN, headers={"Destination": "/Contents/plan.txt"})[0], 423)
        self.assertEqual(bob.send("DELETE", PLAN)[0], 423)
        self.assertEqual(bob.send("VelloxRename", PLAN, headers={"x-vellox-rename_NewName": "x.txt"})[0], 423)

    def test_deep_copy_keeps_history(self):
        s = self.session("alice")
        body = (f'<?xml version="1.0"?><D:version-control xmlns:D="DAV:"><D:version><D:href>'
                f'http://127.0.0.1:{self.emu.port}{PLAN}</D:href></D:version></D:version-control>')
        self.assertEqual(s.send("VERSION-CONTROL", "/Contents/Projects/plan copy.txt", body)[0], 201)
        self.assertEqual(s.send("VERSION-CONTROL", "/Contents/Projects/plan copy.txt", body)[0], 412)
        ms = s.xml("REPORT", "/Contents/Projects/plan copy.txt",
                   '<D:version-tree xmlns:D="DAV:"><D:prop><D:version-name/></D:prop></D:version-tree>')
        self.assertEqual(len(hrefs(ms)), 3)

    def test_combine_appends_versions_then_delete(self):
        s = self.session("alice")
        s.send("COPY", PLAN, headers={"Destination": "/Contents/Projects/Meetings/plan.txt"})
        target = f"http://127.0.0.1:{self.emu.port}/Contents/Projects/Meetings/plan.txt"
        self.assertEqual(s.send("COMBINE", PLAN, headers={"Destination": target})[0], 200)
        self.assertEqual(s.send("DELETE", PLAN)[0], 204)
        ms = s.xml("REPORT", "/Contents/Projects/Meetings/plan.txt",
                   '<D:version-tree xmlns:D="DAV:"><D:prop><D:version-name/></D:prop></D:version-tree>')
        self.assertEqual(len(hrefs(ms)), 4)
        self.assertEqual(s.send("COMBINE", "/Contents/Projects/budget.csv",
                                headers={"Destination": "/Contents/none.csv"})[0], 409)

    def test_rename_guidtourl_and_version_delete(self):
        s = self.session("alice")
        status, _, _ = s.send("VelloxRename", PLAN, headers={"x-vellox-rename_NewName": "master%20plan.txt"})
        self.assertEqual(status, 200)
        renamed = "/Contents/Projects/master%20plan.txt"
        body = propfind(["displayname"]).replace("</D:prop>", '<V:documentid xmlns:V="VELLOX:"/></D:prop>')
        ms = s.xml("PROPFIND", renamed, body, {"Depth": "0"})
        self.assertEqual(prop(ms, renamed, D + "displayname").text, "master plan.txt")
        oid = prop(ms, renamed, V + "documentid").text
        status, _, payload = s.send("GUIDTOURL", oid)
        self.assertEqual((status, payload.decode()), (200, f"http://127.0.0.1:{self.emu.port}{renamed}"))
        self.assertEqual(s.send("GUIDTOURL", "00000000-0000-0000-0000-000000000000")[0], 404)
        self.assertEqual(s.send("VelloxRename", renamed, headers={"x-vellox-rename_NewName": "budget.csv"})[0], 409)
        self.assertEqual(s.send("VelloxRename", "/Home/alice/", headers={"x-vellox-rename_NewName": "a2"})[0], 403)
        self.assertEqual(s.send("DELETE", renamed + "?version=1")[0], 204)
        ms = s.xml("REPORT", renamed, '<D:version-tree xmlns:D="DAV:"><D:prop><D:version-name/></D:prop>'
                                      '</D:version-tree>')
        self.assertEqual(hrefs(ms), [renamed + "?version=3", renamed + "?version=2"])

    def test_layout_and_configuration_are_for_administrators(self):
        bob, admin = self.session("bob"), self.session("admin")
        cases = [
            (bob, "PUT", "/VelLoxConfig/MetaTags/mine.xml", 403),
            (bob, "MKCOL", "/Home/extra/", 403),
            (bob, "MKCOL", "/NewTop/", 403),
            (bob, "PUT", "/VelLoxConfig/Views/shared.xml", 201),
            (bob, "PUT", "/Contents/bob.txt", 201),
            (admin, "PUT", "/VelLoxConfig/MetaTags/mine.xml", 201),
        ]
        for s, method, path, status in cases:
            with self.subTest(user=s.login, method=method, path=path):
                self.assertEqual(s.send(method, path, "x" if method == "PUT" else None)[0], status)

    def test_system_folders_stay(self):
        admin = self.session("admin")
        for path in ("/Contents/", "/VelLoxConfig/", "/Home/"):
            with self.subTest(path=path):
                self.assertEqual(admin.send("DELETE", path)[0], 403)
        self.assertEqual(admin.send("DELETE", "/VelLoxConfig/Images/")[0], 204)

    def test_repository_survives_restart(self):
        s = self.session("alice")
        s.send("MKCOL", "/Contents/Kept/")
        s.send("PUT", "/Contents/Kept/a.txt", "kept")
        s.send("VERSION-CONTROL", "/Contents/Kept/a.txt")
        self.emu.restart()
        again = self.session("alice")
        ms = again.xml("PROPFIND", "/Contents/Kept/a.txt", propfind(["version-name"]), {"Depth": "0"})
        self.assertEqual(prop(ms, "/Contents/Kept/a.txt", D + "version-name").text, "1")
        self.assertEqual(again.send("GET", "/Contents/Kept/a.txt")[2], b"kept")


class ConcurrencyTest(EmulatorTest):
    def test_parallel_connections_keep_repository_and_log_whole(self):
        threads, per_thread, failures = 6, 8, []

        def work(n):
            s = h.Session(self.emu, "alice", "alice")
            try:
                for i in range(per_thread):
                    path = f"/Contents/Projects/t{n}-{i}.txt"
                    for method, body, want in (("PUT", f"{n}/{i}", 201), ("VERSION-CONTROL", None, 200),
                                               ("CHECKOUT", None, 200), ("PUT", f"{n}/{i}+", 204),
                                               ("CHECKIN", None, 201)):
                        status = s.send(method, path, body)[0]
                        if status != want:
                            failures.append((method, path, status))
            finally:
                s.close()

        workers = [threading.Thread(target=work, args=(n,)) for n in range(threads)]
        for w in workers:
            w.start()
        for w in workers:
            w.join()
        self.assertEqual(failures, [])
        s = self.session("alice")
        ms = s.xml("PROPFIND", "/Contents/Projects/", propfind(["version-name"]), {"Depth": "1"})
        made = [x for x in hrefs(ms) if "/t" in x]
        self.assertEqual(len(made), threads * per_thread)
        self.assertTrue(all(prop(ms, x, D + "version-name").text == "2" for x in made))
        # Each session's first request is answered 401 and sent again; the last session sent one PROPFIND.
        self.assertEqual(len(self.emu.requests()), threads * (per_thread * 5 + 1) + 2)


if __name__ == "__main__":
    unittest.main()
