"""Administration messages, outgoing mail, shares and notifications: what the server itself enforces."""

import base64
import hashlib
import http.client
import os
import unittest
import xml.etree.ElementTree as ET

from emulator import admin as admin_module
from emulator_harness import D, V, EmulatorTest, hrefs, prop


def admin_msg(inner):
    return f'<?xml version="1.0" encoding="UTF-8"?><VELLOXADMIN-2.0>{inner}</VELLOXADMIN-2.0>'


class AdminMessageTest(EmulatorTest):
    def send(self, login, inner):
        status, r, payload = self.session(login).send("VELLOXADMIN-2.0", "/", admin_msg(inner))
        self.assertEqual(status, 200)
        return ET.fromstring(payload)

    def test_every_user_may_list_groups_and_users(self):
        root = self.send("bob", '<getGroupsAndUsers msgid="0"/>')
        sub = root.find("getGroupsAndUsers")
        self.assertEqual(sub.get("ok"), "1")
        users = {u.find("user").get("login"): [g.text for g in u.findall("groups")] for u in sub.findall("User")}
        self.assertEqual(users["alice"], ["Staff", "Finance", "users"])
        self.assertEqual(users["admin"], ["Administrators", "users"])
        self.assertTrue(all("users" in groups for groups in users.values()))
        self.assertTrue(all(u.find("user").get("password") == "" for u in sub.findall("User")))
        # The two-factor flag goes out, the secret does not.
        tina = next(u.find("user") for u in sub.findall("User") if u.find("user").get("login") == "tina")
        self.assertEqual((tina.get("totpEnabled"), tina.get("totpSecret")), ("1", ""))
        ivan = next(u.find("user") for u in sub.findall("User") if u.find("user").get("login") == "ivan")
        self.assertEqual(ivan.get("inactive"), "1")
        groups = {g.find("group").get("name"): g for g in sub.findall("Group")}
        self.assertEqual(groups["Administrators"].find("group").get("isAdmin"), "1")
        self.assertEqual((groups["users"].find("group").get("isProtected"),
                          groups["users"].find("group").get("isAdmin")), ("1", "0"))
        self.assertEqual([x.text for x in groups["Finance"].findall("groups")], ["Staff"])
        self.assertEqual(list(root)[0].tag, "getGroupsAndUsers")

    def test_administrator_only_messages_are_refused_for_others(self):
        cases = [
            '<createUser msgid="0" parentGroup="Staff"><user login="eve" password="x"/></createUser>',
            '<deleteUser msgid="0" userName="bob"/>',
            '<resetUser msgid="0" userName="tina"/>',
            '<createGroup msgid="0" groupName="Hackers" parentGroup=""/>',
            '<deleteGroup msgid="0" groupName="Staff"/>',
            '<modifyUserGroups msgid="0" user="bob"><addedGroups>Administrators</addedGroups></modifyUserGroups>',
            '<modifyUser msgid="0" originalLogin="bob"><user login="bob" fullName="Boss"/></modifyUser>',
            '<sendTOTPemail msgid="0" userName="bob"/>',
        ]
        for inner in cases:
            kind = inner[1:inner.index(" ")]
            with self.subTest(kind):
                sub = self.send("alice", inner).find(kind)
                self.assertEqual(sub.get("ok"), "0")
                self.assertIn("Administrator", sub.findtext("errormessage"))
        users = self.send("admin", '<getGroupsAndUsers/>').find("getGroupsAndUsers")
        self.assertNotIn("eve", [u.find("user").get("login") for u in users.findall("User")])
        self.assertEqual(self.session("bob").send("OPTIONS", "/")[1].getheader("x-vellox-userIsAdmin"), "0")

    def stored_user(self, login):
        import json
        with open(self.emu.users, encoding="utf-8") as f:
            return [u for u in json.load(f)["users"] if u["login"] == login][0]

    def test_reset_sets_the_counters_back_and_keeps_two_factor(self):
        self.session("bob", "wrong").send("OPTIONS", "/")
        self.send("admin", "<getGroups/>")
        self.assertGreater(self.stored_user("bob").get("invalidLogins", 0), 0)
        self.assertEqual(self.send("admin", '<resetUser msgid="0" userName="bob"/>').find("resetUser").get("ok"), "1")
        self.assertEqual(self.stored_user("bob").get("invalidLogins"), 0)
        self.assertEqual(self.stored_user("bob").get("downloads"), 0)
        self.send("admin", '<resetUser msgid="0" userName="tina"/>')
        tina = self.stored_user("tina")
        self.assertTrue(tina["totpEnabled"])
        self.assertTrue(tina["totpSecret"])

    def test_two_factor_on_with_an_empty_secret_keeps_the_stored_secret(self):
        secret = self.stored_user("tina")["totpSecret"]
        self.send("admin", '<modifyUser msgid="0" originalLogin="tina"><user login="tina" fullName="Tina T." '
                           'totpEnabled="1" totpSecret=""/></modifyUser>')
        self.assertEqual(self.stored_user("tina")["totpSecret"], secret)
        self.assertEqual(self.stored_user("tina")["fullName"], "Tina T.")
        self.send("admin", '<modifyUser msgid="0" originalLogin="tina"><user login="tina" '
                           'totpEnabled="1" totpSecret="KRSXG5CTMVRXEZLU"/></modifyUser>')
        self.assertEqual(self.stored_user("tina")["totpSecret"], "KRSXG5CTMVRXEZLU")

    def test_a_user_may_change_only_the_own_password(self):
        sub = self.send("bob", '<modifyUser msgid="0" originalLogin="BOB"><user login="bob" fullName="Boss" '
                               'password="newpass" level="9"/></modifyUser>').find("modifyUser")
        self.assertEqual(sub.get("ok"), "1")
        self.assertEqual(self.session("bob", "newpass").send("OPTIONS", "/")[0], 200)
        self.assertEqual(self.session("bob", "bob").send("OPTIONS", "/")[0], 401)
        users = self.send("admin", '<getGroupsAndUsers/>').find("getGroupsAndUsers")
        bob = next(u.find("user") for u in users.findall("User") if u.find("user").get("login") == "bob")
        self.assertEqual((bob.get("fullName"), bob.get("level")), ("Bob Baker", "0"))

    def test_create_modify_and_delete(self):
        root = self.send("admin", '<createUser msgid="7" parentGroup="Staff"><user fullName="Eve" login="eve" '
                                  'password="pw1" emailAddress="eve@example.com" level="1" authentication="2" '
                                  'inactive="0" allowSharing="1"/></createUser>'
                                  '<createGroup groupName="Auditors" parentGroup="Finance"/>')
        created = root.find("createUser")
        self.assertEqual((created.get("ok"), created.get("msgid")), ("1", "7"))
        self.assertEqual([g.text for g in created.find("user").findall("groups")], ["Staff", "users"])
        self.assertEqual(root.find("createGroup").get("ok"), "1")
        self.assertEqual(self.session("eve", "pw1").send("OPTIONS", "/")[0], 200)
        self.assertEqual(self.session("eve", "pw1").send("PROPFIND", "/Home/eve/", headers={"Depth": "0"})[0], 207)
        again = self.send("admin", '<createUser parentGroup="Staff"><user login="EVE"/></createUser>')
        self.assertEqual(again.find("createUser").get("ok"), "0")
        mod = self.send("admin", '<modifyUserGroups user="eve"><addedGroups>Auditors</addedGroups>'
                                 '<removedGroups>Staff</removedGroups></modifyUserGroups>'
                                 '<modifyUser originalLogin="eve"><user login="eve" fullName="Eve E." '
                                 'password=""/></modifyUser>')
        self.assertEqual([g.text for g in mod.find("modifyUserGroups/user").findall("groups")],
                         ["users", "Auditors"])
        self.assertEqual(mod.find("modifyUser/user").get("fullName"), "Eve E.")
        self.assertEqual(self.session("eve", "pw1").send("OPTIONS", "/")[0], 200)
        dg = self.send("admin", '<deleteGroup groupName="Auditors"/>').find("deleteGroup")
        changed = [(c.get("name"), c.get("oldGroup"), c.get("newGroup")) for c in dg.findall("changedUsers")]
        self.assertEqual(changed, [("eve", "Auditors", "Finance")])
        protected = self.send("admin", '<deleteGroup groupName="Administrators"/>').find("deleteGroup")
        self.assertEqual(protected.get("ok"), "0")
        self.assertEqual(self.send("admin", '<deleteUser userName="eve"/>').find("deleteUser").get("ok"), "1")
        self.assertEqual(self.session("eve", "pw1").send("OPTIONS", "/")[0], 401)

    def test_a_users_level_gives_its_rights(self):
        # Levels are positions in "Full|Limited": a Full user may add, create and check out.
        caps = lambda login, pw: self.session(login, pw).send("OPTIONS", "/")[1].getheader("x-vellox-userCapabilities")
        self.send("admin", '<createUser parentGroup="Staff"><user login="fay" password="f1" level="0" '
                           'authentication="2"/></createUser>')
        self.send("admin", '<createUser parentGroup="Staff"><user login="lee" password="l1" level="1" '
                           'authentication="2"/></createUser>')
        full = caps("fay", "f1").split(",")
        for right in ("ADDD", "ADDF", "CHKOUT", "CHKIN", "VIEW"):
            self.assertIn(right, full)
        self.assertEqual(caps("lee", "l1"), "VIEW,SQRY,AQRY")
        # Another level brings its rights; a change of another field keeps them.
        self.send("admin", '<modifyUser originalLogin="fay"><user login="fay" level="1" password=""/></modifyUser>')
        self.assertEqual(caps("fay", "f1"), "VIEW,SQRY,AQRY")
        self.send("admin", '<modifyUser originalLogin="viewer"><user login="viewer" level="0" fullName="V" '
                           'password=""/></modifyUser>')
        self.assertEqual(self.stored_user("viewer")["rights"], "VIEW,SQRY")

    def test_login_settings_and_new_users_without_a_group(self):
        r = self.session("admin").send("OPTIONS", "/")[1]
        self.assertEqual(r.getheader("x-vellox-levelsOfUser"), "Full|Limited")
        self.assertEqual(r.getheader("x-vellox-restrictions"), "Standard:maxday=10,maxweek=-1;Guest:maxday=2")
        # A user's own profile does not replace the server's list of profiles.
        self.assertEqual(self.session("alice").send("OPTIONS", "/")[1].getheader("x-vellox-restrictions"),
                         "Standard:maxday=10,maxweek=-1;Guest:maxday=2")
        self.assertEqual(self.session("ivan").send("OPTIONS", "/")[0], 401)
        made = self.send("admin", '<createUser parentGroup=""><user login="gus" password="gus1"/></createUser>')
        self.assertEqual([g.text for g in made.find("createUser/user").findall("groups")], ["users"])
        group = self.send("admin", '<createGroup groupName="temps" parentGroup="users"/>').find("createGroup")
        self.assertEqual([g.text for g in group.find("group").findall("groups")], ["users"])
        self.send("admin", '<modifyUserGroups user="gus"><addedGroups>temps</addedGroups></modifyUserGroups>')
        gone = self.send("admin", '<deleteGroup groupName="temps"/>').find("deleteGroup")
        self.assertEqual([(c.get("name"), c.get("newGroup")) for c in gone.findall("changedUsers")], [("gus", "users")])
        users = self.send("admin", '<getGroupsAndUsers/>').find("getGroupsAndUsers")
        gus = next(u for u in users.findall("User") if u.find("user").get("login") == "gus")
        self.assertEqual([g.text for g in gus.findall("groups")], ["users"])
        refused = self.send("admin", '<deleteGroup groupName="users"/>').find("deleteGroup")
        self.assertEqual(refused.get("ok"), "0")

    def test_permissions_are_read_and_enforced(self):
        url = f"http://127.0.0.1:{self.emu.port}/Contents/Finance/"
        perms = self.send("admin", f'<getPermissions url="{url}" populateGroups="1"/>').find("getPermissions")
        entries = {g.find("group").get("name"): g.find("permissions").attrib for g in perms.findall("GroupPermissions")}
        self.assertEqual(entries["*"]["read"], "0")
        self.assertEqual(entries["Finance"], {"inherited": "0", "read": "1", "write": "1", "remove": "1", "admin": "0"})
        self.assertEqual(entries["Staff"]["inherited"], "1")
        finance = [g for g in perms.findall("GroupPermissions") if g.find("group").get("name") == "Finance"][0]
        self.assertEqual([u.get("login") for u in finance.findall("user")], ["alice"])
        refused = self.send("alice", f'<getPermissions url="{url}"/>').find("getPermissions")
        self.assertEqual(refused.get("ok"), "0")
        grant = ('<setPermissions url="{}"><GroupPermissions><group name="Staff"/><permissions inherited="0" '
                 'read="1" write="0" remove="0" admin="0"/></GroupPermissions></setPermissions>').format(url)
        self.assertEqual(self.send("alice", grant).find("setPermissions").get("ok"), "0")
        bob = self.session("bob")
        self.assertEqual(bob.send("GET", "/Contents/Finance/invoice-2024.txt")[0], 404)
        self.assertEqual(self.send("admin", grant).find("setPermissions").get("ok"), "1")
        self.assertEqual(bob.send("GET", "/Contents/Finance/invoice-2024.txt")[0], 200)
        self.assertEqual(bob.send("DELETE", "/Contents/Finance/invoice-2024.txt")[0], 403)

    def test_log_event(self):
        root = self.send("bob", '<logEvent msgid="3"><LogInfo recordtype="EMail" '
                                'xmldata="&lt;email&gt;&lt;attachment&gt;/Contents/a&lt;/attachment&gt;&lt;/email&gt;"/>'
                                '</logEvent>')
        self.assertEqual(root.find("logEvent").get("ok"), "1")
        self.assertIsNotNone(root.find("logEvent/SimpleInfo"))
        events = self.emu.control("GET", "events")
        self.assertEqual((events[0]["user"], events[0]["recordtype"]), ("bob", "EMail"))
        self.assertIn("<attachment>", events[0]["xmldata"])


class MailSettingsTest(EmulatorTest):
    CONFIG = ('<?xml version="1.0"?><SMTP-Config><enabled/><server>smtp.example.com</server><port>587</port>'
              '<encryption>starttls</encryption><from>dms@example.com</from><test>{test}</test>'
              '<name>mailer</name><password>secret</password></SMTP-Config>')

    def test_get_set_test_for_administrators_only(self):
        admin, bob = self.session("admin"), self.session("bob")
        for method in ("SMTPADMIN-GET", "SMTPADMIN-SET", "SMTPADMIN-TEST"):
            with self.subTest(method):
                self.assertEqual(bob.send(method, "/", self.CONFIG.format(test="x@example.com"))[0], 403)
        status, _, payload = admin.send("SMTPADMIN-GET", "/")
        self.assertEqual(status, 200)
        self.assertEqual(ET.fromstring(payload).findtext("port"), "25")
        # Never configured: the placeholder host, a 16-character example name.
        self.assertEqual(ET.fromstring(payload).findtext("server"), admin_module.SMTP_PLACEHOLDER_HOST)
        self.assertEqual(len(admin_module.SMTP_PLACEHOLDER_HOST), 16)
        self.assertEqual(admin.send("SMTPADMIN-SET", "/", self.CONFIG.format(test="ops@example.com"))[0], 200)
        cfg = ET.fromstring(admin.send("SMTPADMIN-GET", "/")[2])
        self.assertEqual((cfg.findtext("server"), cfg.findtext("port"), cfg.findtext("encryption")),
                         ("smtp.example.com", "587", "starttls"))
        self.assertIsNotNone(cfg.find("enabled"))
        result = ET.fromstring(admin.send("SMTPADMIN-TEST", "/", self.CONFIG.format(test="ops@example.com"))[2])
        self.assertEqual(result.get("success"), "1")
        result = ET.fromstring(admin.send("SMTPADMIN-TEST", "/", self.CONFIG.format(test=""))[2])
        self.assertEqual((result.get("success"), result.get("reason")), ("0", "No test address is given"))


class ShareTest(EmulatorTest):
    SHARE = ('<?xml version="1.0"?><share title="{title}" url="" hash="{hash}" user="" recipient="r@example.com" '
             'path="/Contents/Projects/plan.txt" id="" expires="not-a-date-time" update="0" add="0" history="1" '
             'has-password="{hp}"{pw}/>')
    PASSWORD = ' password="VL01EBAAAAAAAAAAAAAAAAAAAADa39o+7UbHl0bFlz5WR3ZwiLQd7Q"'

    def test_set_list_delete(self):
        alice = self.session("alice")
        status, _, payload = alice.send("SETSHARE", "/Contents/Projects/plan.txt",
                                        self.SHARE.format(title="For Acme", hash="", hp="1", pw=self.PASSWORD))
        self.assertEqual(status, 200)
        share = ET.fromstring(payload)
        self.assertEqual(share.get("user"), "alice")
        self.assertTrue(share.get("hash"))
        self.assertTrue(share.get("url").endswith("/share/" + share.get("hash")))
        self.assertEqual(share.get("has-password"), "1")
        self.assertIsNone(share.get("password"))
        updated = ET.fromstring(alice.send("SETSHARE", "/Contents/Projects/plan.txt", self.SHARE.format(
            title="Renamed", hash=share.get("hash"), hp="0", pw=""))[2])
        self.assertEqual((updated.get("hash"), updated.get("title")), (share.get("hash"), "Renamed"))
        listing = ET.fromstring(alice.send("LISTSHARES", "/")[2])
        self.assertEqual([s.get("title") for s in listing.findall("share")], ["Renamed"])
        self.assertEqual(ET.fromstring(self.session("admin").send("LISTSHARES", "/")[2]).findall("share"), [])
        bob = self.session("bob")
        self.assertEqual(bob.send("SETSHARE", "/Contents/Projects/plan.txt",
                                  self.SHARE.format(title="x", hash="", hp="0", pw=""))[0], 403)
        self.assertEqual(bob.send("DELETESHARE", "/Contents/Projects/plan.txt", self.SHARE.format(
            title="", hash=share.get("hash"), hp="0", pw=""))[0], 403)
        self.assertEqual(alice.send("DELETESHARE", "/Contents/Projects/plan.txt", self.SHARE.format(
            title="", hash=share.get("hash"), hp="0", pw=""))[0], 200)
        self.assertEqual(ET.fromstring(alice.send("LISTSHARES", "/")[2]).findall("share"), [])
        self.assertEqual(alice.send("SETSHARE", "/Contents/none.txt",
                                    self.SHARE.format(title="x", hash="", hp="0", pw=""))[0], 404)
        self.assertEqual(alice.send("SETSHARE", "/Contents/Projects/plan.txt", self.SHARE.format(
            title="x", hash="", hp="1", pw=' password="plain"'))[0], 400)

    def share(self, path, hp="0", pw="", expires="not-a-date-time"):
        status, _, payload = self.session("alice").send("SETSHARE", path, self.SHARE.replace(
            'path="/Contents/Projects/plan.txt"', f'path="{path}"').replace(
            'expires="not-a-date-time"', f'expires="{expires}"').format(title="Link", hash="", hp=hp, pw=pw))
        self.assertEqual(status, 200)
        return ET.fromstring(payload).get("hash")

    def open_link(self, path, method="GET", body=None):
        """The link as its recipient opens it: no login."""
        conn = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=30)
        headers = {"Content-Type": "application/x-www-form-urlencoded"} if body else {}
        conn.request(method, path, body=body, headers=headers)
        r = conn.getresponse()
        payload = r.read()
        conn.close()
        return r.status, r, payload

    def test_the_link_serves_what_it_shares_to_a_recipient_without_a_login(self):
        with open(os.path.join(self.emu.repo, "tree", "Contents", "Projects", "plan.txt"), "rb") as f:
            plan = f.read()
        link = "/share/" + self.share("/Contents/Projects/plan.txt")
        status, r, payload = self.open_link(link)
        self.assertEqual((status, payload), (200, plan))
        self.assertIn("plan.txt", r.getheader("Content-Disposition"))

        # A folder's link lists its documents, each a link of its own.
        link = "/share/" + self.share("/Contents/Projects/")
        status, _, payload = self.open_link(link)
        self.assertEqual(status, 200)
        self.assertIn(f'href="{link}/plan.txt"', payload.decode())
        self.assertEqual(self.open_link(link + "/plan.txt")[2], plan)
        self.assertEqual(self.open_link(link + "/none.txt")[0], 404)

        # A password: asked for, a wrong one refused, the right one (sent as the page's form sends it) opens.
        salt = bytes(range(16))
        salted = "VL01" + base64.b64encode(bytes([16]) + salt + hashlib.sha1(salt + b"s3cret").digest()).decode()
        link = "/share/" + self.share("/Contents/Projects/plan.txt", hp="1", pw=f' password="{salted}"')
        status, _, payload = self.open_link(link)
        self.assertEqual(status, 200)
        self.assertIn(b'type="password"', payload)
        self.assertEqual(self.open_link(link + "?password=wrong")[0], 403)
        status, _, payload = self.open_link(link, "POST", "password=s3cret")
        self.assertEqual((status, payload), (200, plan))

        # An expired link and an unknown one say so.
        link = "/share/" + self.share("/Contents/Projects/plan.txt", expires="2020-Jan-01 00:00:00")
        status, _, payload = self.open_link(link)
        self.assertEqual(status, 410)
        self.assertIn(b"expired on 01 January 2020", payload)
        self.assertEqual(self.open_link("/share/0000")[0], 404)


class NotificationTest(EmulatorTest):
    def test_subscriptions_are_per_user(self):
        alice, bob = self.session("alice"), self.session("bob")
        self.assertEqual(alice.send("LISTNOTIFICATIONS", "/")[0], 204)
        body = ('<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:V="VELLOX:"><D:set><D:prop>'
                '<V:EmailNotification>3</V:EmailNotification></D:prop></D:set></D:propertyupdate>')
        alice.xml("PROPPATCH", "/Contents/Projects/", body)
        ms = alice.xml("LISTNOTIFICATIONS", "/")
        self.assertEqual(hrefs(ms), ["/Contents/Projects/"])
        self.assertEqual(prop(ms, "/Contents/Projects/", V + "EmailNotification").text, "3")
        self.assertEqual(prop(ms, "/Contents/Projects/", D + "displayname").text, "Projects")
        self.assertEqual(bob.send("LISTNOTIFICATIONS", "/")[0], 204)


if __name__ == "__main__":
    unittest.main()
