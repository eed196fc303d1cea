"""Single sign-on: the lookup web service, the identity provider's pages and login by authorisation code."""

import html
import http.client
import re
import unittest
import urllib.parse
import xml.etree.ElementTree as ET

from emulator_harness import Emulator

SOAP = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope '
        'xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>'
        '<getinfo xmlns="http://tempuri.org/"><username>{}</username></getinfo></soap:Body></soap:Envelope>')


def patch(sign_on):
    def apply(users):
        users["settings"]["signOn"] = sign_on
    return apply


class SignOnTest(unittest.TestCase):
    sign_on = {"OKTA": {"noCode": ["bob"]}}

    @classmethod
    def setUpClass(cls):
        cls.emu = Emulator(auth="digest", users_patch=patch(cls.sign_on))

    @classmethod
    def tearDownClass(cls):
        cls.emu.stop()

    def request(self, method, target, body=None, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=10)
        c.request(method, target, body=body, headers=headers or {})
        r = c.getresponse()
        data = r.read()
        c.close()
        return r, data

    def lookup(self, kind, login="alice"):
        r, data = self.request("POST", f"/velloxWS/{kind}_webservice.php",
                               SOAP.format(html.escape(login)).encode(),
                               {"Content-Type": "text/xml; charset=utf-8", "SOAPAction": "http://tempuri.org/search"})
        return r.status, data

    def answer(self, kind, login="alice"):
        status, data = self.lookup(kind, login)
        self.assertEqual(status, 200)
        inner = ET.fromstring(data).find(".//{http://tempuri.org/}return").text
        return ET.fromstring(inner).find(".//adfs").attrib

    def sign_in(self, authorize, login, password, cookie=None):
        """Follows the provider's pages as the sheet does; the redirect's address, and the session cookie."""
        headers = {"Cookie": cookie} if cookie else {}
        r, page = self.request("GET", authorize, headers=headers)
        if r.status == 302:
            return r.getheader("Location"), cookie
        text = page.decode()
        if 'id="idp_SignInButton"' in text:
            fields = dict(re.findall(r'<input type="hidden" name="([^"]+)" value="([^"]*)"', text))
            action = html.unescape(re.search(r'<form method="get" action="([^"]+)"', text).group(1))
            r, page = self.request("GET", action + "?" + urllib.parse.urlencode(
                {k: html.unescape(v) for k, v in fields.items()}), headers=headers)
            text = page.decode()
        self.assertIn('id="userNameInput"', text)
        self.assertIn('id="passwordInput"', text)
        fields = {k: html.unescape(v) for k, v in
                  re.findall(r'<input type="hidden" name="([^"]+)" value="([^"]*)"', text)}
        fields.update(UserName=login, Password=password)
        action = html.unescape(re.search(r'<form method="post" action="([^"]+)"', text).group(1))
        r, page = self.request("POST", action, urllib.parse.urlencode(fields).encode(),
                               {"Content-Type": "application/x-www-form-urlencoded"})
        if r.status != 302:
            return None, page.decode()
        return r.getheader("Location"), r.getheader("Set-Cookie", "").split(";")[0]

    def options(self, code_value):
        r, _ = self.request("OPTIONS", "/", headers={"Authorization": f'Negotiate code="{code_value}",nonce=""'})
        return r

    def test_lookup_answers_with_the_providers_settings(self):
        base = f"http://127.0.0.1:{self.emu.port}"
        adfs = self.answer("ADFS", "dom&ain\\alice")
        self.assertEqual(adfs["authority"], base + "/_idp/adfs")
        self.assertEqual(adfs["redirectURI"], base + "/_idp/callback")
        self.assertEqual((adfs["clientid"], adfs["modal"], adfs["width"], adfs["height"]),
                         ("vellox-client", "yes", "800", "600"))
        self.assertIn("resource", adfs)
        okta = self.answer("OKTA")
        self.assertEqual(okta["authority"], base + "/_idp/okta/authorize")
        self.assertNotIn("resource", okta)
        self.assertEqual(self.lookup("ADFS", "")[0], 200)
        status, _ = self.request("POST", "/velloxWS/ADFS_webservice.php", b"<unclosed",
                                 {"Content-Type": "text/xml"})[0].status, None
        self.assertEqual(status, 400, "a login name that is not escaped breaks the SOAP body")

    def test_adfs_sign_in_issues_a_code_that_logs_in_once(self):
        a = self.answer("ADFS")
        authorize = (a["authority"] + "/oauth2/authorize?response_type=code&client_id=" + a["clientid"] +
                     "&resource=" + urllib.parse.quote(a["resource"]) + "&redirect_uri=" +
                     urllib.parse.quote(a["redirectURI"]) + "&prompt=logout")
        authorize = urllib.parse.urlsplit(authorize)._replace(scheme="", netloc="").geturl()
        location, page = self.sign_in(authorize, "alice", "wrong")
        self.assertIsNone(location)
        self.assertIn("Incorrect user ID or password.", page)
        location, cookie = self.sign_in(authorize, "alice", "alice")
        self.assertTrue(location.startswith(a["redirectURI"] + "?code="), location)
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(location).query)
        code = query["code"][0]
        self.assertIn("client-request-id", query)

        r = self.options(code)
        self.assertEqual(r.status, 200)
        self.assertEqual(r.getheader("x-vellox-username"), "alice")
        self.assertEqual(self.request("PROPFIND", "/Contents/", headers={
            "Authorization": f'Negotiate code="{code}",nonce=""', "Depth": "0"})[0].status, 207)
        self.assertEqual(self.options(code).status, 401, "a code logs in once")
        self.assertEqual(self.options("made-up").status, 401)
        self.assertEqual(self.options("OKTA&" + code + "&state=x").status, 401, "an ADFS code is no OKTA code")

        # With prompt=logout the provider asks again despite its cookie; without it signs in at once.
        location, _ = self.sign_in(authorize, "alice", "alice", cookie)
        self.assertIn("?code=", location)
        r, _ = self.request("GET", authorize.replace("&prompt=logout", ""), headers={"Cookie": cookie})
        self.assertEqual(r.status, 302)

    def test_okta_code_comes_with_the_state_it_was_sent(self):
        a = self.answer("OKTA")
        authorize = urllib.parse.urlsplit(a["authority"]).path + "?" + urllib.parse.urlencode(
            {"client_id": a["clientid"], "login_hint": "alice@example.com", "response_type": "code",
             "scope": "openid", "redirect_uri": a["redirectURI"], "state": "s-42"})
        r, page = self.request("GET", authorize)
        self.assertIn('value="alice@example.com"', page.decode())
        location, _ = self.sign_in(authorize, "alice", "alice")
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(location).query)
        self.assertEqual(query["state"], ["s-42"])
        code = query["code"][0]
        self.assertEqual(self.options(f"OKTA&{code}&state=s-41").status, 401, "another state")
        self.assertEqual(self.options(f"OKTA&{code}&state=s-42").status, 200)
        self.assertEqual(self.options(code).status, 401, "an OKTA code needs its form")

    def test_user_without_vellox_gets_no_code(self):
        a = self.answer("OKTA")
        authorize = urllib.parse.urlsplit(a["authority"]).path + "?" + urllib.parse.urlencode(
            {"client_id": a["clientid"], "redirect_uri": a["redirectURI"], "state": "s"})
        location, _ = self.sign_in(authorize, "bob", "bob")
        self.assertNotIn("code=", location)
        self.assertIn("error=access_denied", location)

    def test_logout_ends_the_code(self):
        a = self.answer("ADFS")
        authorize = "/_idp/adfs/oauth2/authorize?" + urllib.parse.urlencode(
            {"client_id": a["clientid"], "redirect_uri": a["redirectURI"], "prompt": "logout"})
        location, _ = self.sign_in(authorize, "alice", "alice")
        code = urllib.parse.parse_qs(urllib.parse.urlsplit(location).query)["code"][0]
        auth = {"Authorization": f'Negotiate code="{code}",nonce=""'}
        self.assertEqual(self.options(code).status, 200)
        self.assertEqual(self.request("LOGOUT", "/", headers=auth)[0].status // 100, 2)
        self.assertEqual(self.request("PROPFIND", "/", headers=dict(auth, Depth="0"))[0].status, 401)


class LookupAnswersTest(unittest.TestCase):
    """The answers the users file sets: error, warning, no-code message, modal "no", malformed."""

    def answer_with(self, sign_on):
        emu = Emulator(users_patch=patch({"ADFS": sign_on}))
        try:
            c = http.client.HTTPConnection("127.0.0.1", emu.port, timeout=10)
            c.request("POST", "/velloxWS/ADFS_webservice.php", SOAP.format("alice").encode(),
                      {"Content-Type": "text/xml; charset=utf-8"})
            data = c.getresponse().read()
            c.close()
            return data
        finally:
            emu.stop()

    def test_users_file_sets_the_answer(self):
        data = self.answer_with({"errormessage": "No & way", "warningmessage": "Careful", "nocodemessage": "a|b",
                                 "modal": "no", "width": None, "authority": "{base}/elsewhere"})
        inner = ET.fromstring(data).find(".//{http://tempuri.org/}return").text
        attributes = ET.fromstring(inner).find(".//adfs").attrib
        self.assertEqual((attributes["errormessage"], attributes["warningmessage"], attributes["nocodemessage"],
                          attributes["modal"]), ("No & way", "Careful", "a|b", "no"))
        self.assertNotIn("width", attributes)
        self.assertTrue(attributes["authority"].endswith("/elsewhere"))
        self.assertTrue(attributes["authority"].startswith("http://127.0.0.1:"))

        malformed = self.answer_with({"answer": "malformed"})
        self.assertNotIn(b"<return>", malformed)


if __name__ == "__main__":
    unittest.main()
