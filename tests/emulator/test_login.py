"""Authentication in the forms the client sends, the one-time code, and the login reply headers."""

import base64
import http.client
import unittest

import emulator_harness as h
from emulator_harness import EmulatorTest


def raw_request(emu, method, path, headers):
    c = http.client.HTTPConnection("127.0.0.1", emu.port, timeout=10)
    c.request(method, path, headers=headers)
    r = c.getresponse()
    r.read()
    c.close()
    return r


class BasicAuthTest(EmulatorTest):
    def test_basic_forms(self):
        std = lambda text: "Basic " + base64.b64encode(text.encode()).decode()  # noqa: E731
        cases = [
            ("client form, URL-safe unpadded", h.client_basic("alice", "alice"), 200),
            ("client form with a login typed in capitals", h.client_basic("ALICE", "alice"), 200),
            ("standard Base64 with padding", std("alice:alice"), 200),
            ("wrong password", h.client_basic("alice", "nope"), 401),
            ("unknown user", h.client_basic("mallory", "x"), 401),
            ("not Base64", "Basic %%%", 401),
            ("Digest against a Basic server", 'Digest username="alice"', 401),
        ]
        for what, value, status in cases:
            with self.subTest(what):
                r = raw_request(self.emu, "OPTIONS", "/", {"Authorization": value})
                self.assertEqual(r.status, status)
                if status == 401:
                    self.assertEqual(r.getheader("WWW-Authenticate"), 'Basic realm="VelLox"')

    def test_url_safe_characters_decode(self):
        # "sym:??>??>" has "_" where standard Base64 has "/", and its padding is left off.
        self.emu.stop()
        self.emu = h.Emulator("basic", lambda u: u["users"].append(
            {"login": "sym", "password": "??>??>", "groups": []}))
        r = raw_request(self.emu, "OPTIONS", "/", {"Authorization": h.client_basic("sym", "??>??>")})
        self.assertEqual(h.client_basic("sym", "??>??>"), "Basic c3ltOj8_Pj8_Pg")
        self.assertEqual(r.status, 200)


class DigestAuthTest(EmulatorTest):
    auth = "digest"

    def challenge(self):
        r = raw_request(self.emu, "OPTIONS", "/", {})
        self.assertEqual(r.status, 401)
        scheme, fields = h.parse_challenge(r.getheader("WWW-Authenticate"))
        self.assertEqual(scheme, "Digest")
        for f in ("realm", "nonce", "opaque", "qop", "nc", "cnonce"):
            self.assertTrue(fields.get(f), f)
        return fields

    def test_client_form_with_challenge_nc_and_cnonce(self):
        ch = self.challenge()
        ok = h.client_digest("alice", "alice", "OPTIONS", "/", ch)
        self.assertEqual(raw_request(self.emu, "OPTIONS", "/", {"Authorization": ok}).status, 200)
        # The hash covers method and URI: the same value on another target is refused.
        self.assertEqual(raw_request(self.emu, "PROPFIND", "/", {"Authorization": ok}).status, 401)
        bad = h.client_digest("alice", "wrong", "OPTIONS", "/", ch)
        self.assertEqual(raw_request(self.emu, "OPTIONS", "/", {"Authorization": bad}).status, 401)

    def test_uri_must_be_the_request_target(self):
        ch = self.challenge()
        value = h.client_digest("alice", "alice", "OPTIONS", "/Contents/", ch)
        self.assertEqual(raw_request(self.emu, "OPTIONS", "/", {"Authorization": value}).status, 401)

    def test_unknown_nonce_is_refused(self):
        ch = dict(self.challenge(), nonce="0123456789abcdef")
        value = h.client_digest("alice", "alice", "OPTIONS", "/", ch)
        self.assertEqual(raw_request(self.emu, "OPTIONS", "/", {"Authorization": value}).status, 401)

    def test_expired_nonce_gets_stale_challenge_and_resend_succeeds(self):
        s = self.session("alice")
        self.assertEqual(s.send("OPTIONS", "/")[0], 200)
        self.emu.control("POST", "expire-nonce")
        r = raw_request(self.emu, "OPTIONS", "/", {"Authorization": s.auth_header("OPTIONS", "/")})
        self.assertEqual(r.status, 401)
        scheme, fields = h.parse_challenge(r.getheader("WWW-Authenticate"))
        self.assertEqual(fields.get("stale"), "true")
        s.challenge = (scheme, fields)
        r = raw_request(self.emu, "OPTIONS", "/", {"Authorization": s.auth_header("OPTIONS", "/")})
        self.assertEqual(r.status, 200)

    def test_standard_rfc2617_client(self):
        ch = self.challenge()
        md5 = lambda t: __import__("hashlib").md5(t.encode()).hexdigest()  # noqa: E731
        ha1, ha2 = md5(f"bob:{ch['realm']}:bob"), md5("GET:/Contents/")
        resp = md5(f"{ha1}:{ch['nonce']}:00000002:abc:auth:{ha2}")
        value = (f'Digest username="bob", realm="{ch["realm"]}", nonce="{ch["nonce"]}", uri="/Contents/", '
                 f'qop=auth, nc=00000002, cnonce="abc", response="{resp}"')
        self.assertEqual(raw_request(self.emu, "GET", "/Contents/", {"Authorization": value}).status, 200)


class DigestWithoutQopTest(EmulatorTest):
    auth = "digest"

    def users_patch(users):
        users["settings"]["digestQop"] = False

    def test_rfc2069_form(self):
        r = raw_request(self.emu, "OPTIONS", "/", {})
        scheme, ch = h.parse_challenge(r.getheader("WWW-Authenticate"))
        self.assertNotIn("qop", ch)
        value = h.client_digest("alice", "alice", "OPTIONS", "/", ch)
        self.assertEqual(raw_request(self.emu, "OPTIONS", "/", {"Authorization": value}).status, 200)


class OneTimeCodeTest(EmulatorTest):
    def test_code_required_until_accepted(self):
        auth = h.client_basic("tina", "tina")
        r = raw_request(self.emu, "OPTIONS", "/", {"Authorization": auth})
        self.assertEqual(r.status, 401)
        self.assertEqual(r.getheader("x-vellox-authenticate"), 'totp="true"')
        wrong = raw_request(self.emu, "OPTIONS", "/", {"Authorization": auth, "x-vellox-authorization": "totp=000000"})
        self.assertEqual(wrong.status, 401)
        code = self.emu.control("GET", "totp?login=tina")["code"]
        good = raw_request(self.emu, "OPTIONS", "/", {"Authorization": auth, "x-vellox-authorization": f"totp={code}"})
        self.assertEqual(good.status, 200)
        # The client stops sending the code after the first accepted reply.
        self.assertEqual(raw_request(self.emu, "PROPFIND", "/", {"Authorization": auth}).status, 207)
        self.assertEqual(raw_request(self.emu, "LOGOUT", "/", {"Authorization": auth}).status, 200)
        self.assertEqual(raw_request(self.emu, "OPTIONS", "/", {"Authorization": auth}).status, 401)

    def test_used_code_is_refused_within_its_window(self):
        auth = h.client_basic("tina", "tina")
        code = self.emu.control("GET", "totp?login=tina")["code"]
        with_code = {"Authorization": auth, "x-vellox-authorization": f"totp={code}"}
        self.assertEqual(raw_request(self.emu, "OPTIONS", "/", with_code).status, 200)
        self.assertEqual(raw_request(self.emu, "LOGOUT", "/", {"Authorization": auth}).status, 200)
        again = raw_request(self.emu, "OPTIONS", "/", with_code)
        self.assertEqual(again.status, 401)
        self.assertEqual(again.getheader("x-vellox-authenticate"), 'totp="true"')
        self.assertEqual(again.getheader("x-vellox-message"), "This one-time code has already been used")
        # The test endpoint hands out a code not used yet, which logs in.
        fresh = self.emu.control("GET", "totp?login=tina")["code"]
        self.assertNotEqual(fresh, code)
        self.assertEqual(raw_request(self.emu, "OPTIONS", "/", {
            "Authorization": auth, "x-vellox-authorization": f"totp={fresh}"}).status, 200)

    def test_ordinary_401_says_server_offers_codes(self):
        r = raw_request(self.emu, "OPTIONS", "/", {})
        self.assertEqual(r.getheader("x-vellox-authenticate"), 'totp="false"')


class LoginReplyTest(EmulatorTest):
    def options(self, login):
        status, r, _ = self.session(login).send("OPTIONS", "/")
        self.assertEqual(status, 200)
        return r

    def test_login_headers_per_user(self):
        cases = [
            ("admin", "ALL", "1", "1"),
            ("alice", "ADDD,ADDF,EDITF,VIEW,CHKOUT,CHKIN,CAN,DELD,DELF,REND,RENF,HIST,SUB,UNSUB,AQRY,SQRY", "0", "1"),
            ("bob", None, "0", "0"),
            ("viewer", "VIEW,SQRY", "0", "0"),
        ]
        for login, caps, is_admin, may_share in cases:
            with self.subTest(login):
                r = self.options(login)
                self.assertEqual(r.getheader("x-vellox-username"), login)
                if caps:
                    self.assertEqual(r.getheader("x-vellox-userCapabilities"), caps)
                self.assertEqual(r.getheader("x-vellox-userIsAdmin"), is_admin)
                self.assertEqual(r.getheader("x-vellox-sharing-allowed"), may_share)
                self.assertEqual(r.getheader("x-vellox-protocol"), "8")
                self.assertEqual(r.getheader("x-vellox-share-expire-max"), "90")
                self.assertIsNone(r.getheader("x-vellox-share-require-password"))
                allow = r.getheader("Allow").split(",")
                self.assertTrue({"COMBINE", "BPROPFIND", "LISTNOTIFICATIONS", "VELLOXADMIN-2.0"} <= set(allow))
                self.assertNotIn(" ", r.getheader("Allow"))


class LoginSettingsTest(EmulatorTest):
    def users_patch(users):
        s = users["settings"]
        s["omitMethods"] = ["COMBINE", "BPROPFIND", "LISTNOTIFICATIONS"]
        s["warnings"] = ["Wartung heute um 18 Uhr – bitte abmelden", "Second"]
        s["sharing"] = {"allowed": True, "expireMax": 30, "requirePassword": True,
                        "passwordRegex": "^.{8,}$", "passwordDescription": "8 or more characters"}
        s["protocol"] = 4

    def test_settings_reach_headers(self):
        s = self.session("alice")
        status, r, _ = s.send("OPTIONS", "/")
        self.assertEqual(status, 200)
        allow = r.getheader("Allow").split(",")
        for m in ("COMBINE", "BPROPFIND", "LISTNOTIFICATIONS"):
            self.assertNotIn(m, allow)
        self.assertEqual(r.headers.get_all("x-vellox-warning"),
                         ["=?UTF-8?Q?Wartung=20heute=20um=2018=20Uhr=20=E2=80=93=20bitte=20abmelden?=", "Second"])
        self.assertEqual(r.getheader("x-vellox-protocol"), "4")
        self.assertEqual(r.getheader("x-vellox-share-expire-max"), "30")
        self.assertEqual(r.getheader("x-vellox-share-require-password"), "1")
        self.assertEqual(r.getheader("x-vellox-share-password-regex"), "^.{8,}$")
        # A method left out of Allow is refused too.
        self.assertEqual(s.send("COMBINE", "/Contents/Projects/plan.txt",
                                headers={"Destination": "/Contents/x.txt"})[0], 405)


class LoginRawHeadersTest(EmulatorTest):
    def users_patch(users):
        users["settings"]["optionsHeaders"] = [["x-vellox-sharing-allowed", "yes"],
                                               ["x-vellox-warning", "=?UTF-8?Q?broken"]]

    def test_raw_headers_replace_their_namesakes(self):
        status, r, _ = self.session("alice").send("OPTIONS", "/")
        self.assertEqual(status, 200)
        self.assertEqual(r.headers.get_all("x-vellox-sharing-allowed"), ["yes"])
        self.assertEqual(r.headers.get_all("x-vellox-warning"), ["=?UTF-8?Q?broken"])
        self.assertEqual(r.getheader("x-vellox-username"), "alice")


if __name__ == "__main__":
    unittest.main()
