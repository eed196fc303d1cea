"""Starts the emulator for a test on a copy of the sample repository and talks to it the way the client
does (keep-alive HTTP/1.1, its Basic and Digest forms)."""

import base64
import hashlib
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
EMULATOR = os.path.join(HERE, "vellox_emulator.py")
SAMPLE = os.path.join(HERE, "sample")
STARTUP_LIMIT = 30


class Emulator:
    def __init__(self, auth="basic", users_patch=None, extra_args=()):
        self.tmp = tempfile.mkdtemp(prefix="vellox-emu-")
        self.repo = os.path.join(self.tmp, "repository")
        shutil.copytree(os.path.join(SAMPLE, "repository"), self.repo)
        self.users = os.path.join(self.tmp, "users.json")
        with open(os.path.join(SAMPLE, "users.json"), encoding="utf-8") as f:
            users = json.load(f)
        if users_patch:
            users_patch(users)
        with open(self.users, "w", encoding="utf-8") as f:
            json.dump(users, f)
        self.log = os.path.join(self.tmp, "requests.log")
        self.auth = auth
        self.extra_args = list(extra_args)
        self.start()

    def start(self):
        port_file = os.path.join(self.tmp, "port")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.proc = subprocess.Popen([sys.executable, EMULATOR, "--repo", self.repo, "--users", self.users,
                                      "--port", "0", "--port-file", port_file, "--log", self.log,
                                      "--auth", self.auth, "--quiet", *self.extra_args],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.time() + STARTUP_LIMIT
        while not os.path.exists(port_file):
            if self.proc.poll() is not None or time.time() > deadline:
                self.proc.kill()
                self.proc.wait()
                raise RuntimeError("emulator did not start: " + self.proc.stderr.read().decode())
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())

    def restart(self, kill=False):
        """Stops the emulator with SIGTERM (SIGKILL with `kill`) and starts it again on the same repository."""
        if kill:
            self.proc.kill()
        else:
            self.proc.terminate()
        self.proc.wait(10)
        self.proc.stderr.close()
        self.start()

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        finally:
            self.proc.stderr.close()
            shutil.rmtree(self.tmp, ignore_errors=True)

    def control(self, method, what, body=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        c.request(method, "/_emulator/" + what, body=json.dumps(body) if body is not None else None)
        r = c.getresponse()
        data = r.read()
        c.close()
        return json.loads(data) if data else None

    def fault(self, **fault):
        return self.control("POST", "faults", fault)

    def requests(self):
        return self.control("GET", "log")


def client_basic(login, password):
    """The client's Basic form: URL-safe Base64 without padding of the lower-cased login and password."""
    raw = f"{login.lower()}:{password}".encode()
    return "Basic " + base64.urlsafe_b64encode(raw).decode().rstrip("=")


def parse_challenge(value):
    scheme, _, rest = value.partition(" ")
    return scheme, dict(re.findall(r'(\w+)="([^"]*)"', rest))


def client_digest(login, password, method, uri, ch):
    """The client's Digest form: the challenge's nc and cnonce are used in the hash but not sent."""
    md5 = lambda s: hashlib.md5(s.encode()).hexdigest()  # noqa: E731
    ha1 = md5(f"{login.lower()}:{ch['realm']}:{password}")
    ha2 = md5(f"{method}:{uri}")
    if ch.get("qop"):
        resp = md5(f"{ha1}:{ch['nonce']}:{ch['nc']}:{ch['cnonce']}:auth:{ha2}")
    else:
        resp = md5(f"{ha1}:{ch['nonce']}:{ha2}")
    value = (f'Digest username="{login.lower()}",realm="{ch["realm"]}",nonce="{ch["nonce"]}",uri="{uri}",'
             f'response="{resp}"')
    if ch.get("opaque"):
        value += f',opaque="{ch["opaque"]}"'
    return value


class Session:
    """One keep-alive connection with the credentials of one user."""

    def __init__(self, emu, login, password, totp=None):
        self.emu = emu
        self.login = login
        self.password = password
        self.totp = totp
        self.challenge = None
        self.conn = http.client.HTTPConnection("127.0.0.1", emu.port, timeout=30)

    def auth_header(self, method, uri):
        if self.challenge is None:
            return None
        scheme, fields = self.challenge
        if scheme == "Basic":
            return client_basic(self.login, self.password)
        return client_digest(self.login, self.password, method, uri, fields)

    def send(self, method, uri, body=None, headers=None):
        """Sends once, answers one challenge like the client; returns (status, headers, body)."""
        uri = urllib.parse.quote(uri, safe="/?=&%:")
        for attempt in range(2):
            h = dict(headers or {})
            auth = self.auth_header(method, uri)
            if auth:
                h["Authorization"] = auth
            if self.totp:
                h["x-vellox-authorization"] = f"totp={self.totp}"
            data = body.encode() if isinstance(body, str) else body
            try:
                self.conn.request(method, uri, body=data, headers=h)
                r = self.conn.getresponse()
            except (http.client.RemoteDisconnected, ConnectionError):
                self.conn.close()
                self.conn = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=30)
                self.conn.request(method, uri, body=data, headers=h)
                r = self.conn.getresponse()
            payload = r.read()
            if r.status == 401 and attempt == 0 and r.getheader("WWW-Authenticate"):
                self.challenge = parse_challenge(r.getheader("WWW-Authenticate"))
                continue
            return r.status, r, payload
        return r.status, r, payload

    def xml(self, method, uri, body=None, headers=None, expect=207):
        status, r, payload = self.send(method, uri, body, headers)
        if status != expect:
            raise AssertionError(f"{method} {uri}: {status} {r.getheader('x-vellox-message')}")
        return ET.fromstring(payload)

    def close(self):
        self.conn.close()


D = "{DAV:}"
V = "{VELLOX:}"


def hrefs(ms):
    return [r.findtext(D + "href") for r in ms.findall(D + "response")]


def prop(ms, href, name):
    for r in ms.findall(D + "response"):
        if r.findtext(D + "href") == href:
            for ps in r.findall(D + "propstat"):
                if " 200 " in ps.findtext(D + "status"):
                    el = ps.find(f"{D}prop/{name}")
                    if el is not None:
                        return el
    return None


def propfind(names, ns="DAV:"):
    inner = "".join(f'<x:{n} xmlns:x="{ns}"/>' if ":" not in n else n for n in names)
    return f'<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop>{inner}</D:prop></D:propfind>'


class EmulatorTest(unittest.TestCase):
    auth = "basic"
    users_patch = None
    args = ()

    def setUp(self):
        self.emu = Emulator(self.auth, type(self).users_patch, self.args)
        self.sessions = []

    def tearDown(self):
        for s in self.sessions:
            s.close()
        self.emu.stop()

    def session(self, login="alice", password=None, **kw):
        s = Session(self.emu, login, password if password is not None else login, **kw)
        self.sessions.append(s)
        return s
