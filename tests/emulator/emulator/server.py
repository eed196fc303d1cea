"""The HTTP side: connections, authentication, faults, the request log and every method."""

import base64
import calendar
import gzip
import hashlib
import html
import io
import itertools
import json
import os
import secrets
import shutil
import socket
import socketserver
import struct
import threading
import time
import traceback
import zlib
import urllib.parse
import zipfile
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from . import admin, dav, signon, templates
from .dav import d
from .repository import EMAIL_PROP, RepoError, name_of, split
from .users import TOTP_STEP, totp_code

REALM = "VelLox"
CONTROL = "/_emulator/"
METHODS = ["OPTIONS", "GET", "HEAD", "PUT", "DELETE", "MKCOL", "COPY", "MOVE", "PROPFIND", "PROPPATCH",
           "BPROPFIND", "REPORT", "SEARCH", "CHECKOUT", "UNCHECKOUT", "CHECKIN", "VERSION-CONTROL",
           "COMBINE", "VelloxRename", "GUIDTOURL", "LOGOUT", "LISTNOTIFICATIONS", "LISTSHARES", "SETSHARE",
           "DELETESHARE", "RUNREPORT", "VELLOXADMIN-2.0", "SMTPADMIN-GET", "SMTPADMIN-SET", "SMTPADMIN-TEST"]
# Capability codes of the login reply that the server itself requires for a method (document code,
# folder code); the user's own home folder is exempt, so saved views and settings always work.
CAPABILITIES = {"CHECKOUT": ("CHKOUT", "CHKOUT"), "CHECKIN": ("CHKIN", "CHKIN"), "UNCHECKOUT": ("CAN", "CAN"),
                "MKCOL": (None, "ADDF"), "DELETE": ("DELD", "DELF"), "VelloxRename": ("REND", "RENF"),
                "MOVE": ("REND", "RENF")}
GZIP_MIN = 256
CHUNKED_MIN = 64 * 1024
MAX_HEADER_LINE = 8192
# An upload's body larger than this goes to a file as it arrives, as a server spools it, and a download is
# read from its file a piece at a time: a 1 GiB check-in never sits in memory.
SPOOL_MIN = 1 << 20
PIECE = 256 * 1024
# What the request log in memory keeps of a body that went to a file (the --log file keeps it whole).
LOGGED_HEAD = 64 * 1024


def q_encode(text):
    """RFC 2047 Q form for header values that are not plain ASCII."""
    raw = text.encode("utf-8")
    if all(32 <= b < 127 for b in raw):
        return text
    body = "".join(chr(b) if 33 <= b < 127 and chr(b) not in "=?_" else f"={b:02X}" for b in raw)
    return f"=?UTF-8?Q?{body}?="


def with_bad_byte(body, after):
    """The body with a byte that is never UTF-8 (0xFF) after the first `after`, or at its end."""
    marker = after.encode("utf-8")
    at = body.find(marker) if marker else -1
    at = len(body) if at < 0 else at + len(marker)
    return body[:at] + b"\xff" + body[at:]


SHARE_LINKS = "/share/"


def share_time(text):
    """A share's stored expiry (the client's "2027-Jan-08 23:59:59" form, UTC) as epoch seconds; None for
    none ("not-a-date-time" or empty) or a text that does not read."""
    text = (text or "").split(".")[0].strip()
    if not text or text == "not-a-date-time":
        return None
    for form in ("%Y-%b-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S"):
        try:
            return calendar.timegm(time.strptime(text.rstrip("Z"), form))
        except ValueError:
            continue
    return None


def salted_password_matches(stored, given):
    """The client's salted form: "VL01" and the Base64 of a salt-length byte, the salt and
    SHA-1(salt + password)."""
    if not stored.startswith("VL01"):
        return False
    try:
        raw = base64.b64decode(stored[4:])
    except ValueError:
        return False
    if not raw:
        return False
    salt = raw[1:1 + raw[0]]
    return hashlib.sha1(salt + given.encode("utf-8")).digest() == raw[1 + raw[0]:]


def share_page(status, title, text, form=False, items=""):
    body = f"<html><head><title>{html.escape(title)}</title></head><body><h1>{html.escape(title)}</h1>"
    if text:
        body += f"<p>{html.escape(text)}</p>"
    if form:
        body += '<form method="post"><input type="password" name="password"><input type="submit" value="Open"></form>'
    if items:
        body += f"<ul>{items}</ul>"
    body += "</body></html>"
    return Reply(status, body.encode("utf-8"), content_type="text/html; charset=utf-8")


class Reply:
    """`file`: an open file whose content is the body, sent from it a piece at a time (`body` is unused)."""

    def __init__(self, status, body=b"", headers=None, content_type=None, file=None):
        self.status = status
        self.body = body
        self.file = file
        self.headers = list(headers or [])
        if content_type:
            self.headers.append(("Content-Type", content_type))

    def size(self):
        return os.fstat(self.file.fileno()).st_size if self.file else len(self.body)

    def read_whole(self):
        """Takes the file's content into `body`, for a fault that changes the bytes."""
        if self.file:
            with self.file:
                self.body = self.file.read()
            self.file = None

    def close(self):
        if self.file:
            self.file.close()
            self.file = None


class Body:
    """A request body as it arrives: held in memory while small, in a file of the repository's incoming
    folder once it passes SPOOL_MIN (`spool` False: always in memory)."""

    def __init__(self, repo, spool):
        self.repo = repo
        self.spool = spool
        self.head = bytearray()
        self.file = None
        self.path = None
        self.size = 0

    def write(self, data):
        if self.file is None and (not self.spool or len(self.head) + len(data) <= SPOOL_MIN):
            self.head += data
        else:
            if self.file is None:
                self.file, self.path = self.repo.incoming()
                self.file.write(self.head)
                del self.head[LOGGED_HEAD:]
            self.file.write(data)
        self.size += len(data)

    def data(self):
        """The body as bytes while it is in memory; only the head of one in a file."""
        return bytes(self.head)

    def made(self):
        """The file holding the whole body, written out, or None while the body is in memory."""
        if self.file is not None:
            self.file.flush()
        return self.path

    def copy_to(self, out):
        if self.file is None:
            out.write(self.head)
            return
        self.file.flush()
        self.file.seek(0)
        shutil.copyfileobj(self.file, out, PIECE)

    def placed(self):
        """The file has become a document (renamed into the tree): it is no longer ours to remove."""
        self.path = None

    def discard(self):
        if self.file is not None:
            self.file.close()
            self.file = None
        if self.path is not None:
            try:
                os.remove(self.path)
            except FileNotFoundError:
                pass
            self.path = None


def crash_upload_record(headers, body, status):
    """What a crash-report upload brought: its headers that matter, its size and, for a zip archive, the
    names and sizes of its entries."""
    entries = None
    try:
        with zipfile.ZipFile(io.BytesIO(body)) as archive:
            entries = {info.filename: info.file_size for info in archive.infolist()}
    except zipfile.BadZipFile:
        pass
    return {"contentType": headers.get("Content-Type"), "apiKey": headers.get("X-API-Key"), "size": len(body),
            "entries": entries, "status": status}


def xml_reply(status, root_or_bytes, headers=None):
    if isinstance(root_or_bytes, bytes):
        body = root_or_bytes
    elif isinstance(root_or_bytes, dav.Multistatus):
        body = root_or_bytes.to_bytes()
    else:
        body = dav.to_bytes(root_or_bytes)
    return Reply(status, body, headers, 'text/xml; charset="utf-8"')


class EmulatorServer(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True

    def __init__(self, address, handler, repo, users, auth_scheme="digest", log_path=None, quiet=False,
                 idle_timeout=None):
        super().__init__(address, handler)
        self.idle_timeout = idle_timeout
        self.repo = repo
        self.users = users
        self.auth_scheme = auth_scheme
        self.quiet = quiet
        self.ssl_context = None
        self.lock = threading.Lock()
        self.nonces = {}            # nonce -> {"nc", "cnonce", "opaque", "expired"}
        self.faults = []
        # Requests held by a "hold" fault wait until the release count moves past the one they saw.
        self.released = threading.Condition(self.lock)
        self.releases = 0
        self.log = []
        self.log_path = log_path
        self.totp_verified = set()
        self.totp_used = {}         # login -> time steps whose code has been accepted once
        self.outbox = []
        self.event_log = []
        self.crash_uploads = []
        self.signon_codes = {}      # code -> {"kind", "login", "state", "redeemed", "ended"}
        self.signon_sessions = {}   # the identity provider's cookie -> login
        self.resume = None          # set while the listening socket is closed for a while
        self.stopping = False
        self.connections = set()
        if log_path:
            open(log_path, "ab").close()

    def server_bind(self):
        # HTTPServer.server_bind looks up the host's full name, which can stall for seconds without DNS.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    # ---- listening -----------------------------------------------------------------------------

    def serve_forever(self, poll_interval=0.5):
        """Serves until shut down; a pause (pause_listening) ends one round and the next begins when the
        port listens again."""
        while True:
            super().serve_forever(poll_interval)
            with self.lock:
                resume = None if self.stopping else self.resume
            if resume is None:
                return
            resume.wait()
            with self.lock:
                self.resume = None

    def shutdown(self):
        with self.lock:
            self.stopping = True
            resume = self.resume
        if resume is not None:
            resume.set()
        super().shutdown()

    def pause_listening(self, seconds, keep=None):
        """Closes the listening socket and every open connection but `keep`, so that connecting is refused,
        and listens on the same port again `seconds` later; returns once connecting is refused. Called on a
        handler thread: the serving loop must be free to end."""
        resume = threading.Event()
        with self.lock:
            self.resume = resume
        super().shutdown()
        self.socket.close()
        with self.lock:
            open_connections = [c for c in self.connections if c is not keep]
        for connection in open_connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

        def listen_again():
            time.sleep(seconds)
            with self.lock:
                stopping = self.stopping
            if not stopping:
                self.socket = socket.socket(self.address_family, self.socket_type)
                self.server_bind()
                self.server_activate()
            resume.set()

        threading.Thread(target=listen_again, daemon=True).start()

    # ---- nonces ------------------------------------------------------------------------------

    def accept_totp(self, user, code):
        """The time step the code belongs to (now, one before or one after), recorded as used; False for a
        code of a step that was used already (a code counts once, as RFC 6238 asks); None for a wrong one."""
        now_step = int(time.time() // TOTP_STEP)
        login = user["login"].lower()
        with self.lock:
            used = self.totp_used.setdefault(login, set())
            used.intersection_update(range(now_step - 1, now_step + 2))
            for step in (now_step - 1, now_step, now_step + 1):
                if code == totp_code(user["totpSecret"], step * TOTP_STEP):
                    if step in used:
                        return False
                    used.add(step)
                    return step
        return None

    def fresh_totp(self, user):
        """A code the next login may use: of the current step, or of a neighbour when that one was used."""
        now_step = int(time.time() // TOTP_STEP)
        with self.lock:
            used = self.totp_used.get(user["login"].lower(), set())
            for step in (now_step, now_step + 1, now_step - 1):
                if step not in used:
                    return totp_code(user["totpSecret"], step * TOTP_STEP)
        return totp_code(user["totpSecret"])

    def new_nonce(self):
        with self.lock:
            nonce = secrets.token_hex(16)
            self.nonces[nonce] = {"nc": "00000001", "cnonce": secrets.token_hex(8),
                                  "opaque": secrets.token_hex(8), "expired": False}
            return nonce, self.nonces[nonce]

    def expire_nonces(self):
        with self.lock:
            for rec in self.nonces.values():
                rec["expired"] = True

    # ---- faults ------------------------------------------------------------------------------

    def add_fault(self, fault):
        with self.lock:
            fault = dict(fault)
            fault.setdefault("times", 1)
            fault["id"] = len(self.faults) + 1
            self.faults.append(fault)
            return fault["id"]

    def take_fault(self, method, path, stage, query=""):
        """The first fault for this request at this stage ("early": before authentication, "reply": on the
        answer); a fault with times n is used n times (0: always), after letting its first `skip` matching
        requests pass. A fault path holding "?" is matched
        against the path with its query, so one version of a document can fail while the others pass."""
        early = {"close", "reset", "stall", "hold", "expire-nonce"}
        with self.lock:
            for f in self.faults:
                if (f["action"] in early) != (stage == "early"):
                    continue
                if f.get("method") and f["method"] != method:
                    continue
                want = f.get("path")
                if want and "?" in want:
                    target = path + "?" + query
                    if not (target.startswith(want[:-1]) if want.endswith("*") else target == want):
                        continue
                elif want:
                    if want.endswith("*"):
                        if not (path + "/").startswith(want[:-1]):
                            continue
                    elif want.rstrip("/") != path.rstrip("/"):
                        continue
                if f.get("skip", 0) > 0:
                    f["skip"] -= 1
                    continue
                if f["times"] == 1:
                    self.faults.remove(f)
                elif f["times"] > 1:
                    f["times"] -= 1
                return f
        return None

    def hold(self, limit, seen=None):
        """Waits until the test releases held requests (or the faults are dropped), `limit` seconds at most;
        `seen` is the release count from before the request showed in the log, so a release that follows
        the log entry at once is not missed."""
        with self.released:
            if seen is None:
                seen = self.releases
            self.released.wait_for(lambda: self.releases != seen, timeout=limit)

    def release(self):
        with self.released:
            self.releases += 1
            self.released.notify_all()

    def checkout_to(self, path, login):
        """Another user takes the object first: it is checked out to `login` (another administrator who
        got there just before this request)."""
        with self.repo.lock:
            node = self.repo.get(path)
            if node is not None and login:
                node.checked_out = login
                node.checked_out_date = time.time()
                self.repo.changed()

    # ---- request log -------------------------------------------------------------------------

    def record(self, entry):
        with self.lock:
            self.log.append(entry)
            if self.log_path:
                head = [f"REQUEST {entry['status']} {entry['method']} {entry['target']}"]
                head += [f"{k}: {val}" for k, val in entry["headers"]]
                body = entry.pop("body_file", None)
                size = body.size if body else len(entry["raw_body"])
                with open(self.log_path, "ab") as f:
                    f.write(("\n".join(head) + f"\n\nBODY {size}\n").encode("utf-8", "replace"))
                    if body:
                        body.copy_to(f)
                    else:
                        f.write(entry["raw_body"])
                    f.write(b"\n")
            entry.pop("body_file", None)


def is_view_document(path):
    """A document of a user's views folder or of the shared views folder."""
    parts = split(path)
    return (len(parts) == 4 and parts[0] == "Home" and parts[2] == ".views") or \
        (len(parts) == 3 and parts[:2] == ["VelLoxConfig", "Views"])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VelLox-Emulator/1.0"
    sys_version = ""

    def log_message(self, fmt, *args):
        if not self.server.quiet:
            super().log_message(fmt, *args)

    def setup(self):
        # Each reply leaves at once: with Nagle's algorithm a reply's later write waited for the peer's
        # delayed acknowledgement of the earlier one, some 40 ms a request.
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # Under TLS the same port also takes plain HTTP, for the control endpoint only: a TLS connection
        # starts with a handshake record (0x16).
        self.plain = False
        ctx = self.server.ssl_context
        if ctx is not None:
            self.request.settimeout(30)
            try:
                if self.request.recv(1, socket.MSG_PEEK) == b"\x16":
                    self.request = ctx.wrap_socket(self.request, server_side=True)
                else:
                    self.plain = True
            except (OSError, ValueError):
                self.plain = True
            self.request.settimeout(None)
        super().setup()
        with self.server.lock:
            self.server.connections.add(self.request)

    def finish(self):
        with self.server.lock:
            self.server.connections.discard(self.request)
        super().finish()

    def send_error(self, code, message=None, explain=None):
        # The library's error page leaves in one write with its headers, as every other reply.
        wfile, self.wfile = self.wfile, io.BytesIO()
        try:
            super().send_error(code, message, explain)
        finally:
            reply, self.wfile = self.wfile.getvalue(), wfile
        self.wfile.write(reply)

    def handle_expect_100(self):
        # 100 Continue is sent only once the request has been accepted (see dispatch).
        self.expect_continue = True
        return True

    def handle_one_request(self):
        self.expect_continue = False
        try:
            # An idle keep-alive connection is closed after --idle-timeout seconds, as servers do.
            self.connection.settimeout(self.server.idle_timeout)
            self.raw_requestline = self.rfile.readline(MAX_HEADER_LINE + 1)
            self.connection.settimeout(None)
        except (OSError, ValueError):
            self.close_connection = True
            return
        if not self.raw_requestline:
            self.close_connection = True
            return
        if len(self.raw_requestline) > MAX_HEADER_LINE:
            self.send_error(414)
            return
        if not self.parse_request():
            return
        try:
            self.dispatch()
            if not self.wfile.closed:
                self.wfile.flush()
        except (ConnectionError, BrokenPipeError, socket.timeout):
            self.close_connection = True

    # ---- the road of one request -------------------------------------------------------------

    def dispatch(self):
        self.body = None
        try:
            self.dispatch_request()
        finally:
            if self.body is not None:
                self.body.discard()

    def dispatch_request(self):
        srv = self.server
        self.raw_body = b""
        self.body_read = False
        split_url = urllib.parse.urlsplit(self.path)
        self.query = urllib.parse.parse_qs(split_url.query)
        self.dpath = "/".join(split(urllib.parse.unquote(split_url.path)))
        if split_url.path.startswith(CONTROL):
            return self.control(split_url.path[len(CONTROL):])
        if self.plain:
            self.close_connection = True
            return self.send_reply(self.error(400, "This server speaks TLS"))
        entry = {"method": self.command, "target": self.path, "path": "/" + self.dpath,
                 "headers": list(self.headers.items()), "status": 0, "time": time.time()}
        recorded = False
        try:
            early = srv.take_fault(self.command, "/" + self.dpath, "early", split_url.query)
            if early and early["action"] == "close":
                self.record(entry)
                recorded = True
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if early and early["action"] == "reset":
                # SO_LINGER 0: the close sends RST, so the client sees a connection reset, not an end.
                self.record(entry)
                recorded = True
                self.close_connection = True
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                # The socket closes only with its last file object.
                self.rfile.close()
                self.wfile.close()
                self.connection.close()
                return
            if early and early["action"] == "stall":
                time.sleep(float(early.get("seconds", 1)))
            if early and early["action"] == "hold":
                srv.hold(float(early.get("seconds") or 60))
            if early and early["action"] == "expire-nonce":
                srv.expire_nonces()
            path = split_url.path
            if path in signon.SERVICES or path.startswith(signon.IDP):
                self.raw_body = self.read_body()
                if path in signon.SERVICES:
                    reply = signon.lookup(self, signon.SERVICES[path])
                else:
                    reply = signon.identity_provider(self, path[len(signon.IDP):])
                entry["status"] = reply.status
                self.record(entry)
                recorded = True
                return self.send_reply(reply)
            if path.startswith(SHARE_LINKS) and self.command in ("GET", "HEAD", "POST"):
                # A share link is opened by its recipient, who has no login: the link's expiry and
                # password hold instead.
                self.raw_body = self.read_body()
                reply = self.share_link(path[len(SHARE_LINKS):])
                entry["status"] = reply.status
                self.record(entry)
                recorded = True
                return self.send_reply(reply)
            user, refusal = self.authenticate()
            fault = None if refusal else srv.take_fault(self.command, "/" + self.dpath, "reply",
                                                         urllib.parse.urlsplit(self.path).query)
            if refusal is None and fault and fault["action"] == "status":
                refusal = self.error(int(fault.get("status", 500)), fault.get("message", ""))
                refusal.body = fault.get("body", "").encode("utf-8")
            if refusal is None and fault and fault["action"] == "close-mid-request":
                return self.close_mid_request(entry, fault)
            if refusal is None and fault and fault["action"] == "checkout-to":
                srv.checkout_to(self.dpath, fault.get("user", ""))
            if refusal is not None:
                # A refused request's body is left unread, so the connection cannot be reused.
                if self.has_body():
                    self.close_connection = True
                reply = refusal
            else:
                if self.expect_continue:
                    self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
                    self.wfile.flush()
                self.raw_body = self.read_body()
                reply = self.run_method(user)
            # Logged before the answer goes out, so a test that has its answer finds the request logged.
            entry["status"] = reply.status
            releases_seen = srv.releases
            self.record(entry)
            recorded = True
            if fault and fault["action"] == "endless":
                return self.send_endless(int(fault.get("status", 207)))
            if fault and fault["action"] == "many-names":
                return self.send_many_names(int(fault.get("count", 1000000)))
            if fault and fault["action"] == "bad-byte":
                reply.read_whole()
                reply.body = with_bad_byte(reply.body, fault.get("message", ""))
            if fault and fault["action"] == "hold-reply":
                # The request has done its work (an upload's body is stored): only the answer waits.
                srv.hold(float(fault.get("seconds") or 60), releases_seen)
            cut = fault if fault and fault["action"] == "close-mid-body" else None
            self.send_reply(reply, cut=cut)
        finally:
            if not recorded:
                self.record(entry)

    def record(self, entry):
        entry["raw_body"] = self.raw_body
        entry["body"] = self.raw_body.decode("utf-8", "replace")
        if self.body is not None and self.body.file is not None:
            entry["bodySize"] = self.body.size
            entry["body_file"] = self.body
        self.server.record(entry)
        # Nothing reads the body after its record: a test that finds the request logged finds no leftover.
        if self.body is not None:
            self.body.discard()

    def close_mid_request(self, entry, fault):
        """Reads part of the request body, then closes without answering: an upload cut on its way. Nothing
        is stored. "keep" counts body bytes: negative counts back from the end, half when absent. A chunked
        body's length is known only at its end: there an absent or negative "keep" is half the first chunk."""
        if self.expect_continue:
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.wfile.flush()
        keep = fault.get("keep")
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            self.raw_body = self.read_chunked_prefix(None if keep is None or int(keep) < 0 else int(keep))
        else:
            length = int(self.headers.get("Content-Length", "0") or 0)
            keep = length // 2 if keep is None else (length + int(keep) if int(keep) < 0 else int(keep))
            self.body = Body(self.server.repo, self.command == "PUT")
            self.read_sized(self.body, max(0, min(keep, length)), complete=False)
            self.raw_body = self.body.data()
        self.record(entry)
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def read_chunked_prefix(self, keep):
        """The first `keep` bytes of a chunked body (None: half its first chunk), read no further."""
        parts, got = [], 0
        while keep is None or got < keep:
            size = int(self.rfile.readline(MAX_HEADER_LINE).split(b";")[0].strip() or b"0", 16)
            if size == 0:
                break
            take = size // 2 if keep is None else min(size, keep - got)
            parts.append(self.rfile.read(take))
            got += take
            if keep is None or take < size:
                break
            self.rfile.readline(MAX_HEADER_LINE)
        return b"".join(parts)

    def has_body(self):
        return "chunked" in self.headers.get("Transfer-Encoding", "").lower() or \
            int(self.headers.get("Content-Length", "0") or 0) > 0

    def read_body(self):
        """The whole request body, as bytes; an upload's body (PUT) larger than SPOOL_MIN goes to a file,
        `self.body`, as it arrives and only its head is returned. A client that goes before its body is
        complete has sent no request: nothing of it is stored or answered (ConnectionError ends the
        connection)."""
        self.body = Body(self.server.repo, self.command == "PUT")
        try:
            if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
                self.read_chunked(self.body)
            else:
                self.read_sized(self.body, int(self.headers.get("Content-Length", "0") or 0))
        finally:
            self.raw_body = self.body.data()
        return self.raw_body

    def read_sized(self, sink, length, complete=True):
        while sink.size < length:
            part = self.rfile.read(min(PIECE, length - sink.size))
            if not part:
                if complete:
                    raise ConnectionError("the client left during the request body")
                return
            sink.write(part)

    def read_chunked(self, sink):
        while True:
            line = self.rfile.readline(MAX_HEADER_LINE)
            if not line:
                raise ConnectionError("the client left during the request body")
            size = int(line.split(b";")[0].strip() or b"0", 16)
            if size == 0:
                while self.rfile.readline(MAX_HEADER_LINE) not in (b"\r\n", b"\n", b""):
                    pass
                return
            while size:
                part = self.rfile.read(min(PIECE, size))
                if not part:
                    raise ConnectionError("the client left during the request body")
                sink.write(part)
                size -= len(part)
            self.rfile.readline(MAX_HEADER_LINE)

    ENDLESS_CAP = 256 << 20

    def send_endless(self, status):
        """A Multi-Status body that never ends: responses in chunks until the client goes (or 256 MiB, so
        that the emulator's thread ends whatever the client does)."""
        self.close_connection = True
        self.send_response_only(status)
        self.send_header("Content-Type", 'text/xml; charset="utf-8"')
        self.send_header("Transfer-Encoding", "chunked")
        response = b'<D:response><D:href>/Contents/x</D:href><D:propstat><D:prop/>' \
                   b'<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>' * 256

        def chunks():
            pieces = [b'<?xml version="1.0" encoding="utf-8"?><D:multistatus xmlns:D="DAV:">']
            sent = 0
            while sent < self.ENDLESS_CAP:
                piece = pieces.pop() if pieces else response
                yield b"%x\r\n%s\r\n" % (len(piece), piece)
                sent += len(piece)

        try:
            self.write_with_headers(chunks())
        except OSError:
            pass

    NAMES_PER_RESPONSE = 1000

    def send_many_names(self, count):
        """A Multi-Status body, chunked, whose responses carry `count` distinct property names in all, each
        name once (a server inventing names)."""
        self.close_connection = True
        self.send_response_only(207)
        self.send_header("Content-Type", 'text/xml; charset="utf-8"')
        self.send_header("Transfer-Encoding", "chunked")

        def chunk(piece):
            return b"%x\r\n%s\r\n" % (len(piece), piece)

        def chunks():
            yield chunk(b'<?xml version="1.0" encoding="utf-8"?>'
                        b'<D:multistatus xmlns:D="DAV:" xmlns:n="urn:x-names:">')
            for first in range(0, count, self.NAMES_PER_RESPONSE):
                names = b"".join(b"<n:p%07d/>" % i
                                 for i in range(first, min(count, first + self.NAMES_PER_RESPONSE)))
                yield chunk(b"<D:response><D:href>/Contents/n%07d</D:href><D:propstat><D:prop>%s</D:prop>"
                            b"<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>" % (first, names))
            yield chunk(b"</D:multistatus>")
            yield b"0\r\n\r\n"

        try:
            self.write_with_headers(chunks())
        except OSError:
            pass

    def send_reply(self, reply, cut=None):
        """`cut`: a close-mid-body fault; its "keep" is the number of body bytes sent before the close
        (negative: counted back from the end), half the body when absent."""
        try:
            self.send_reply_body(reply, cut)
        finally:
            reply.close()

    def send_reply_body(self, reply, cut):
        size = reply.size() if self.command != "HEAD" else 0
        headers = list(reply.headers)
        accept = self.headers.get("Accept-Encoding", "").lower()
        zipped = not cut and "gzip" in accept and size >= GZIP_MIN and \
            (self.command == "GET" or reply.status == 207)
        if zipped:
            headers.append(("Content-Encoding", "gzip"))
            if reply.file is None:
                # At the fast level, as servers compress on the fly: the default level took longer over a
                # large listing than writing the listing did.
                reply.body = gzip.compress(reply.body, compresslevel=1)
                size = len(reply.body)
        # A file compressed as it is read has its length known only at its end.
        chunked = not cut and (size >= CHUNKED_MIN or (zipped and reply.file is not None))
        self.send_response_only(reply.status)
        self.send_header("Date", self.date_time_string())
        self.send_header("Server", self.server_version)
        for k, val in headers:
            self.send_header(k, val)
        if self.command == "HEAD":
            self.send_header("Content-Length", str(reply.size()))
            reply.close()
        elif chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(size))
        if self.close_connection:
            self.send_header("Connection", "close")
        pieces = self.body_pieces(reply) if self.command != "HEAD" else iter(())
        if cut:
            keep = cut.get("keep")
            keep = size // 2 if keep is None else int(keep)
            if keep < 0:
                keep = max(0, size + keep)
            self.write_with_headers(self.first_bytes(pieces, keep))
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if zipped and reply.file is not None:
            pieces = self.gzipped(pieces)
        if chunked:
            chunks = (b"%x\r\n%s\r\n" % (len(piece), piece) for piece in pieces if piece)
            self.write_with_headers(itertools.chain(chunks, [b"0\r\n\r\n"]))
        else:
            self.write_with_headers(b"".join(pieces))

    @staticmethod
    def body_pieces(reply):
        if reply.file is None:
            body = reply.body
            yield from (body[i:i + 16384] for i in range(0, len(body), 16384))
            return
        while piece := reply.file.read(PIECE):
            yield piece

    @staticmethod
    def first_bytes(pieces, keep):
        for piece in pieces:
            if keep <= 0:
                return
            yield piece[:keep]
            keep -= len(piece)

    @staticmethod
    def gzipped(pieces):
        # At the fast level, as the whole bodies are (see send_reply_body); wbits 31: the gzip form.
        packer = zlib.compressobj(1, zlib.DEFLATED, 31)
        for piece in pieces:
            yield packer.compress(piece)
        yield packer.flush()

    def write_with_headers(self, body):
        """Ends the headers and sends them with the first piece of `body` (bytes, or an iterable of bytes
        sent one after another) in one write, as end_headers would have sent them apart."""
        pieces = iter([body] if isinstance(body, (bytes, bytearray, memoryview)) else body)
        head = getattr(self, "_headers_buffer", [])
        if head and self.request_version != "HTTP/0.9":
            head.append(b"\r\n")
        self._headers_buffer = []
        self.wfile.write(b"".join(head) + next(pieces, b""))
        for piece in pieces:
            self.wfile.write(piece)

    def error(self, status, message=""):
        # Error messages travel as UTF-8 bytes: the client shows them as they come, decoding only the
        # login messages and warnings (RFC 2047 form).
        raw = message.encode("utf-8").decode("latin-1")
        headers = [("x-vellox-message", raw)] if message else []
        return Reply(status, b"", headers)

    def base_url(self):
        host = self.headers.get("Host") or f"{self.server.server_address[0]}:{self.server.server_address[1]}"
        return f"{'https' if self.server.ssl_context else 'http'}://{host}"

    # ---- authentication ----------------------------------------------------------------------

    def challenge(self, stale=False, totp=False, message="A one-time code is required"):
        srv = self.server
        if srv.auth_scheme == "basic":
            value = f'Basic realm="{REALM}"'
        else:
            nonce, rec = srv.new_nonce()
            if srv.users.settings.get("digestQop", True):
                value = (f'Digest realm="{REALM}", nonce="{nonce}", opaque="{rec["opaque"]}", qop="auth", '
                         f'nc="{rec["nc"]}", cnonce="{rec["cnonce"]}"')
            else:
                rec["nc"] = rec["cnonce"] = ""
                value = f'Digest realm="{REALM}", nonce="{nonce}", opaque="{rec["opaque"]}"'

            if stale:
                value += ', stale="true"'
        headers = [("WWW-Authenticate", value)]
        if any(u.get("totpEnabled") and u.get("totpSecret") for u in srv.users.users):
            headers.append(("x-vellox-authenticate", f'totp="{"true" if totp else "false"}"'))
        return Reply(401, b"", headers + ([("x-vellox-message", message)] if totp else []))

    def authenticate(self):
        """(user, None) when the request is authenticated, otherwise (None, the 401 reply)."""
        srv = self.server
        value = self.headers.get("Authorization", "")
        scheme, _, rest = value.partition(" ")
        user = None
        if scheme == "Basic" and srv.auth_scheme == "basic":
            user = self.check_basic(rest.strip())
        elif scheme == "Digest" and srv.auth_scheme == "digest":
            user, stale = self.check_digest(rest)
            if stale:
                return None, self.challenge(stale=True)
        elif scheme == "Negotiate":
            user = signon.authenticate(self, rest)
            # The identity provider checked the user: no one-time code on top.
            return (user, None) if user is not None else (None, self.challenge())
        if user is None or user.get("inactive"):
            return None, self.challenge()
        if user.get("totpEnabled") and user.get("totpSecret") and user["login"].lower() not in srv.totp_verified:
            code = ""
            for item in self.headers.get("x-vellox-authorization", "").split(","):
                k, _, val = item.strip().partition("=")
                if k == "totp":
                    code = val.strip().strip('"')
            step = srv.accept_totp(user, code) if code else None
            if step is None:
                return None, (self.challenge(totp=True, message="This one-time code is not valid") if code
                              else self.challenge(totp=True))
            if step is False:
                return None, self.challenge(totp=True, message="This one-time code has already been used")
            srv.totp_verified.add(user["login"].lower())
        return user, None

    def check_basic(self, token):
        # The client sends the URL-safe alphabet without padding; standard clients the usual one.
        try:
            text = base64.b64decode(token.replace("-", "+").replace("_", "/") + "=" * (-len(token) % 4),
                                    validate=True).decode("utf-8")
        except (ValueError, UnicodeDecodeError):
            return None
        login, _, password = text.partition(":")
        user = self.server.users.find(login)
        if user is not None and user.get("password", "") != password:
            # The server's count of invalid logins, which resetUser sets back.
            with self.server.users.lock:
                user["invalidLogins"] = user.get("invalidLogins", 0) + 1
            return None
        return user

    def check_digest(self, params):
        fields = parse_auth_params(params)
        srv = self.server
        with srv.lock:
            rec = srv.nonces.get(fields.get("nonce", ""))
            rec = dict(rec) if rec else None
        if rec is None:
            return None, False
        user = srv.users.find(fields.get("username", ""))
        if user is None:
            return None, False
        md5 = lambda s: hashlib.md5(s.encode("utf-8")).hexdigest()  # noqa: E731
        ha1 = md5(f"{fields.get('username', '')}:{REALM}:{user.get('password', '')}")
        ha2 = md5(f"{self.command}:{fields.get('uri', '')}")
        nonce = fields["nonce"]
        if "qop" in fields:
            expected = md5(f"{ha1}:{nonce}:{fields.get('nc', '')}:{fields.get('cnonce', '')}:"
                           f"{fields['qop']}:{ha2}")
        elif rec["cnonce"]:
            # The client hashes with the nc and cnonce of the challenge and does not send them.
            expected = md5(f"{ha1}:{nonce}:{rec['nc']}:{rec['cnonce']}:auth:{ha2}")
        else:
            expected = md5(f"{ha1}:{nonce}:{ha2}")
        if fields.get("uri") != self.path or fields.get("response", "").lower() != expected:
            return None, False
        if rec["expired"]:
            return None, True
        return user, False

    # ---- control endpoint --------------------------------------------------------------------

    def control(self, what):
        srv = self.server
        self.raw_body = self.read_body()
        if self.client_address[0] not in ("127.0.0.1", "::1"):
            return self.send_reply(Reply(403))
        reply = Reply(200, b"{}", content_type="application/json")
        if what == "faults" and self.command == "POST":
            fid = srv.add_fault(json.loads(self.raw_body or b"{}"))
            reply.body = json.dumps({"id": fid}).encode()
        elif what == "faults" and self.command == "DELETE":
            with srv.lock:
                srv.faults.clear()
            srv.release()
        elif what == "release" and self.command == "POST":
            srv.release()
        elif what == "faults":
            with srv.lock:
                reply.body = json.dumps(srv.faults).encode()
        elif what == "log" and self.command == "DELETE":
            with srv.lock:
                srv.log.clear()
                if srv.log_path:
                    open(srv.log_path, "wb").close()
        elif what == "log":
            with srv.lock:
                reply.body = json.dumps([{k: val for k, val in e.items() if k != "raw_body"}
                                         for e in srv.log]).encode()
        elif what == "expire-nonce":
            srv.expire_nonces()
        elif what == "forget-logins" and self.command == "POST":
            # As a restarted server: every login made before is refused, with no stale flag.
            with srv.lock:
                srv.nonces.clear()
        elif what == "save" and self.command == "POST":
            srv.repo.flush()
        elif what == "outbox":
            reply.body = json.dumps(srv.outbox).encode()
        elif what == "events":
            reply.body = json.dumps(srv.event_log).encode()
        elif what == "pause-listening" and self.command == "POST":
            srv.pause_listening(float(json.loads(self.raw_body or b"{}").get("seconds", 1)), keep=self.request)
            self.close_connection = True
        elif what == "crash-upload" and self.command == "POST":
            status = int(self.query.get("status", ["200"])[0])
            with srv.lock:
                srv.crash_uploads.append(crash_upload_record(self.headers, self.raw_body, status))
            reply = Reply(status, b"{}", content_type="application/json")
        elif what == "crash-uploads" and self.command == "DELETE":
            with srv.lock:
                srv.crash_uploads.clear()
        elif what == "crash-uploads":
            with srv.lock:
                reply.body = json.dumps(srv.crash_uploads).encode()
        elif what == "totp":
            u = srv.users.find(self.query.get("login", [""])[0])
            if u is None or not u.get("totpSecret"):
                reply = Reply(404)
            else:
                reply.body = json.dumps({"code": srv.fresh_totp(u)}).encode()
        else:
            reply = Reply(404)
        self.send_reply(reply)

    # ---- methods -----------------------------------------------------------------------------

    def run_method(self, user):
        handler = getattr(self, "m_" + self.command.replace("-", "_").replace(".", "_"), None)
        if handler is None or self.command not in self.allowed_methods():
            return Reply(405, b"", [("Allow", ", ".join(self.allowed_methods()))])
        repo = self.server.repo
        self.user = user
        self.ctx = dav.PropContext(repo, user, self.base_url())
        try:
            with repo.lock:
                self.require_capability()
                reply = handler()
                if self.command not in ("GET", "HEAD", "PROPFIND", "BPROPFIND", "REPORT", "SEARCH", "OPTIONS",
                                        "RUNREPORT", "GUIDTOURL", "LISTSHARES", "LISTNOTIFICATIONS"):
                    repo.changed()
                return reply
        except RepoError as e:
            return self.error(e.status, e.message)
        except (ET.ParseError, dav.SearchError, ValueError) as e:
            return self.error(400, f"Bad request: {e}")
        except Exception as e:  # noqa: BLE001 - a fault of the emulator itself must reach the test
            traceback.print_exc()
            return self.error(500, f"Emulator error: {type(e).__name__}: {e}")

    def require_capability(self):
        codes = CAPABILITIES.get(self.command)
        users = self.server.users
        if codes is None or users.is_admin(self.user):
            return
        home = f"Home/{self.user['login']}".lower()
        if self.dpath.lower() == home or self.dpath.lower().startswith(home + "/"):
            return
        node = self.server.repo.get(self.dpath)
        folder = node.folder if node is not None else self.command == "MKCOL"
        code = codes[1] if folder else codes[0]
        if code and code not in self.user.get("rights", "").split(","):
            raise RepoError(403, f"You do not have the right to do this ({code})")

    def allowed_methods(self):
        omit = set(self.server.users.settings.get("omitMethods", []))
        return [m for m in METHODS if m not in omit]

    def node(self, must_exist=True):
        n = self.server.repo.get(self.dpath)
        if n is None or not self.server.repo.visible(self.user, n):
            if must_exist:
                raise RepoError(404, f"/{self.dpath} does not exist")
            return None
        return n

    def version(self, node):
        wanted = self.query.get("version", [None])[0]
        if wanted is None:
            return None
        for ver in node.versions:
            if ver["name"] == wanted:
                return ver
        raise RepoError(404, f"Version {wanted} of /{node.path} does not exist")

    def dest_path(self):
        dest = self.headers.get("Destination", "")
        if not dest:
            raise RepoError(400, "Destination is missing")
        return "/".join(split(urllib.parse.unquote(urllib.parse.urlsplit(dest).path)))

    def m_OPTIONS(self):
        srv = self.server
        s = srv.users.settings
        u = self.user
        is_admin = srv.users.is_admin(u)
        h = [("Allow", ",".join(self.allowed_methods())), ("DAV", "1, version-control"),
             ("x-vellox-username", u["login"]),
             ("x-vellox-userCapabilities", "ALL" if is_admin else u.get("rights", "")),
             ("x-vellox-userIsAdmin", "1" if is_admin else "0"),
             ("x-vellox-cleanOnUpload", s.get("cleanOnUpload", "user")),
             ("x-vellox-suppress-resourcefork", "1" if s.get("suppressResourceFork") else "0"),
             ("x-vellox-suppress-packages", "1" if s.get("suppressPackages") else "0"),
             ("x-vellox-levelsOfUser", s.get("levelsOfUser", "")),
             ("x-vellox-passwordRegex", s.get("passwordRegex", "")),
             ("x-vellox-passwordRegexWarning", s.get("passwordRegexWarning", "")),
             ("x-vellox-restrictions", s.get("restrictions", "")),
             ("x-vellox-protocol", str(s.get("protocol", 8)))]
        sharing = s.get("sharing", {})
        if sharing.get("allowed"):
            h.append(("x-vellox-sharing-allowed", "1" if u.get("allowSharing") else "0"))
            h.append(("x-vellox-share-expire-max", str(sharing.get("expireMax", 90))))
            if sharing.get("requirePassword"):
                h.append(("x-vellox-share-require-password", "1"))
            h.append(("x-vellox-share-password-regex", sharing.get("passwordRegex", "")))
            h.append(("x-vellox-share-password-description", sharing.get("passwordDescription", "")))
        h += [("x-vellox-warning", q_encode(w)) for w in s.get("warnings", [])]
        h += [("x-vellox-message", q_encode(m)) for m in s.get("messages", [])]
        # Raw [name, value] pairs stand in for every header of those names, to send values a real
        # server should not (a malformed flag or encoded word).
        raw = s.get("optionsHeaders", [])
        if raw:
            names = {n.lower() for n, _ in raw}
            h = [(n, v) for n, v in h if n.lower() not in names] + [(n, v) for n, v in raw]
        return Reply(200, b"", h)

    def m_PROPFIND(self):
        node = self.node()
        names, allprop = dav.parse_propfind(self.raw_body)
        depth = self.headers.get("Depth", "infinity").strip().lower()
        ms = dav.Multistatus()
        repo = self.server.repo
        ver = None if node.folder else self.version(node)
        ms.add(self.ctx, node, ver, names, allprop)
        if node.folder and depth in ("1", "infinity"):
            kids = repo.children(node.path) if depth == "1" else repo.descendants(node.path)
            visible = repo.visibility(self.user)
            for k in kids:
                if visible(k):
                    ms.add(self.ctx, k, None, names, allprop)
        return xml_reply(207, ms)

    def m_BPROPFIND(self):
        root = ET.fromstring(self.raw_body)
        names, allprop = dav.parse_propfind(self.raw_body)
        ms = dav.Multistatus()
        repo = self.server.repo
        target = root.find(d("target"))
        for href in (target.findall(d("href")) if target is not None else []):
            path = "/".join(split(urllib.parse.unquote(urllib.parse.urlsplit(href.text or "").path)))
            n = repo.get(path)
            if n is not None and repo.visible(self.user, n):
                ms.add(self.ctx, n, None, names, allprop)
        return xml_reply(207, ms)

    def m_REPORT(self):
        node = self.node()
        root = ET.fromstring(self.raw_body)
        if root.tag != d("version-tree"):
            raise RepoError(403, "Only the version-tree report is supported")
        if node.folder:
            raise RepoError(409, "A folder has no versions")
        names, allprop = dav.parse_propfind(self.raw_body)
        ms = dav.Multistatus()
        for ver in reversed(node.versions):
            ms.add(self.ctx, node, ver, names or [d("version-name")], allprop)
        return xml_reply(207, ms)

    def m_PROPPATCH(self):
        node = self.node()
        repo = self.server.repo
        repo.require(self.user, node, "write", name_of(node.path))
        login = self.user["login"]
        if node.checked_out and node.checked_out.lower() != login.lower() and not repo.users.is_admin(self.user):
            raise RepoError(423, f"{name_of(node.path)} is checked out by {node.checked_out}")
        root = ET.fromstring(self.raw_body)
        if root.tag != d("propertyupdate"):
            raise RepoError(400, "Expected propertyupdate")
        results = []
        set_here = set()
        for op in root:
            prop = op.find(d("prop"))
            for el in (list(prop) if prop is not None else []):
                name = el.tag
                if name == EMAIL_PROP:
                    mine = node.user_props.setdefault(login.lower(), {})
                    if op.tag == d("set"):
                        mine[name] = (el.text or "").strip()
                    else:
                        mine.pop(name, None)
                    results.append((name, 200))
                elif name == d("displayname") and op.tag == d("set") and is_view_document(node.path):
                    # A saved view's document is titled with the view's name: accepted, while listings keep
                    # showing the document's own name.
                    results.append((name, 200))
                elif name in dav.LIVE:
                    # Removing a live property is tolerated (check-in removes every name it knows).
                    results.append((name, 200 if op.tag == d("remove") else 403))
                elif op.tag == d("set"):
                    # The first set of a name in a request replaces its values; later ones add values.
                    text = ET.tostring(el, encoding="unicode")
                    if name in set_here:
                        kept = node.props[name]
                        node.props[name] = (kept if isinstance(kept, list) else [kept]) + [text]
                    else:
                        node.props[name] = text
                        set_here.add(name)
                    results.append((name, 200))
                elif op.tag == d("remove"):
                    node.props.pop(name, None)
                    results.append((name, 200))
                if op.tag == d("set") and node.folder and templates.local_name(name) == templates.TEMPLATE_PROP:
                    templates.apply(repo, self.user, node, el.text or "")
        ms = dav.multistatus()
        resp = ET.SubElement(ms, d("response"))
        ET.SubElement(resp, d("href")).text = dav.href_of(node)
        for status in sorted({s for _, s in results}):
            ps = ET.SubElement(resp, d("propstat"))
            pr = ET.SubElement(ps, d("prop"))
            for name, s in results:
                if s == status:
                    ET.SubElement(pr, name)
            reason = {200: "OK", 403: "Forbidden"}[status]
            ET.SubElement(ps, d("status")).text = f"HTTP/1.1 {status} {reason}"
        return xml_reply(207, ms)

    def m_GET(self):
        node = self.node()
        repo = self.server.repo
        if node.folder:
            items = "".join(f'<li><a href="{dav.href_of(k)}">{html.escape(name_of(k.path))}</a></li>'
                            for k in repo.children(node.path) if repo.visible(self.user, k))
            page = f"<html><body><h1>/{html.escape(node.path)}</h1><ul>{items}</ul></body></html>"
            return Reply(200, page.encode("utf-8"), content_type="text/html; charset=utf-8")
        ver = self.version(node)
        # Opened while the repository is locked, the content is the one of this moment: a later change
        # renames a new file over it, and the reply reads the old one to its end.
        content = open(repo.file_of(node, ver), "rb")
        reply = Reply(200, b"", [("Last-Modified", dav.http_date(ver["modified"] if ver else node.modified)),
                                 ("ETag", "".join(dav.prop_value(self.ctx, node, ver, d("getetag")).itertext()))],
                      content_type="application/octet-stream", file=content)
        if reply.size() < CHUNKED_MIN:
            reply.read_whole()
        if self.command == "GET":
            # The server's download counter, which resetUser sets back.
            with self.server.users.lock:
                self.user["downloads"] = self.user.get("downloads", 0) + 1
        return reply

    def m_HEAD(self):
        return self.m_GET()

    def m_PUT(self):
        made = self.body.made() if self.body is not None else None
        if made is None:
            _node, created = self.server.repo.put(self.user, self.dpath, self.raw_body)
        else:
            _node, created = self.server.repo.put(self.user, self.dpath, made=made)
            self.body.placed()
        return Reply(201 if created else 204)

    def m_DELETE(self):
        node = self.node()
        self.server.repo.delete(self.user, node, self.version(node))
        return Reply(204)

    def m_MKCOL(self):
        if self.raw_body:
            raise RepoError(415, "MKCOL takes no body")
        self.server.repo.mkcol(self.user, self.dpath)
        return Reply(201)

    def m_COPY(self):
        replaced = self.server.repo.copy(self.user, self.node(), self.dest_path(),
                                         self.headers.get("Overwrite", "T").strip().upper() != "F")
        return Reply(204 if replaced else 201)

    def m_MOVE(self):
        replaced = self.server.repo.move(self.user, self.node(), self.dest_path(),
                                         self.headers.get("Overwrite", "T").strip().upper() != "F")
        return Reply(204 if replaced else 201)

    def m_COMBINE(self):
        repo = self.server.repo
        target = repo.get(self.dest_path())
        if target is None:
            raise RepoError(409, "The destination document does not exist")
        repo.combine(self.user, self.node(), target)
        return Reply(200)

    def m_VERSION_CONTROL(self):
        repo = self.server.repo
        if not self.raw_body.strip():
            repo.version_control(self.user, self.node())
            return Reply(200)
        root = ET.fromstring(self.raw_body)
        href = root.find(f"{d('version')}/{d('href')}")
        if root.tag != d("version-control") or href is None:
            raise RepoError(400, "Expected version-control/version/href")
        src_path = "/".join(split(urllib.parse.unquote(urllib.parse.urlsplit(href.text or "").path)))
        src = repo.get(src_path)
        if src is None or not repo.visible(self.user, src):
            raise RepoError(404, f"/{src_path} does not exist")
        if src.checked_out:
            raise RepoError(403, f"{name_of(src.path)} is checked out")
        repo.copy(self.user, src, self.dpath, overwrite=False, with_history=True)
        return Reply(201)

    def m_CHECKOUT(self):
        self.server.repo.checkout(self.user, self.node())
        return Reply(200)

    def m_UNCHECKOUT(self):
        self.server.repo.uncheckout(self.user, self.node())
        return Reply(200)

    def m_CHECKIN(self):
        node = self.node()
        self.server.repo.checkin(self.user, node)
        headers = [] if node.folder else [("Location", self.base_url() + dav.href_of(node, node.versions[-1]))]
        return Reply(201 if headers else 200, b"", headers)

    def m_VelloxRename(self):
        new_name = urllib.parse.unquote(self.headers.get("x-vellox-rename_NewName", "")).strip()
        self.server.repo.rename(self.user, self.node(), new_name)
        return Reply(200)

    def m_GUIDTOURL(self):
        oid = urllib.parse.unquote(self.path).lstrip("/")
        repo = self.server.repo
        node = repo.by_id(oid)
        if node is None or not repo.visible(self.user, node):
            raise RepoError(404, f"No object has the id {oid}")
        return Reply(200, (self.base_url() + dav.href_of(node)).encode(), content_type="text/plain")

    def m_LOGOUT(self):
        self.server.totp_verified.discard(self.user["login"].lower())
        return Reply(200)

    def m_LISTNOTIFICATIONS(self):
        repo = self.server.repo
        login = self.user["login"].lower()
        ms = dav.Multistatus()
        for n in repo.descendants(""):
            if n.user_props.get(login, {}).get(EMAIL_PROP, "") not in ("", "0") and repo.visible(self.user, n):
                ms.add(self.ctx, n, None, [d("displayname"), d("resourcetype"), EMAIL_PROP])
        if not len(ms):
            return Reply(204)
        return xml_reply(207, ms)

    # ---- shares ------------------------------------------------------------------------------

    def share_link(self, rest):
        """What a share link's recipient gets: the shared document, or a folder's page whose documents are
        links of their own; a page saying why where the link is unknown, expired or wants its password."""
        repo = self.server.repo
        parts = [urllib.parse.unquote(p) for p in rest.split("/") if p]
        share = next((s for s in repo.shares if parts and s["hash"] == parts[0]), None)
        if share is None:
            return share_page(404, "Share link not found", "This share link does not exist, or it was removed.")
        expires = share_time(share.get("expires", ""))
        if expires is not None and expires <= time.time():
            return share_page(410, "Share link expired", "This share link expired on " +
                              time.strftime("%d %B %Y", time.gmtime(expires)) + ".")
        given = self.query.get("password", [None])[0]
        if self.command == "POST":
            given = urllib.parse.parse_qs(self.raw_body.decode("utf-8", "replace")).get("password", [given])[0]
        if share.get("has-password") == "1":
            if given is None:
                return share_page(200, "Password required", "This share link is protected by a password.",
                                  form=True)
            if not salted_password_matches(share.get("password", ""), given):
                return share_page(403, "Wrong password", "The password is not the share link's.", form=True)
        node = repo.get(share.get("path", "").strip("/"))
        if node is None:
            return share_page(404, "Shared item not found", "What this link shared is no longer on the server.")
        if node.folder and len(parts) > 1:
            node = repo.get(node.path + "/" + "/".join(parts[1:]))
            if node is None or node.folder:
                return share_page(404, "Not found", "The shared folder holds no such document.")
        if node.folder:
            suffix = "?" + urllib.parse.urlencode({"password": given}) if given is not None else ""
            items = "".join(
                f'<li><a href="/share/{share["hash"]}/{urllib.parse.quote(name_of(k.path))}{suffix}">'
                f'{html.escape(name_of(k.path))}</a></li>'
                for k in repo.children(node.path) if not k.folder)
            return share_page(200, share.get("title") or name_of(node.path), "", items=items)
        name = name_of(node.path)
        return Reply(200, repo.content(node),
                     [("Content-Disposition", "attachment; filename*=UTF-8''" + urllib.parse.quote(name))],
                     content_type="application/octet-stream")

    SHARE_ATTRS = ["title", "url", "hash", "user", "recipient", "path", "id", "expires", "update", "add",
                   "history", "has-password"]

    def share_element(self, parent, share):
        el = ET.Element("share") if parent is None else ET.SubElement(parent, "share")
        # The link is answered at this server's address: a repository copied to another port (the demo's
        # layer was made on the builder's) keeps links that lead here.
        share = dict(share, url=f"{self.base_url()}/share/{share['hash']}")
        for a in self.SHARE_ATTRS:
            el.set(a, str(share.get(a, "")))
        return el

    def m_LISTSHARES(self):
        repo = self.server.repo
        root = ET.Element("shares")
        for s in repo.shares:
            if s["user"].lower() == self.user["login"].lower():
                self.share_element(root, s)
        return xml_reply(200, b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="utf-8"))

    def m_SETSHARE(self):
        repo = self.server.repo
        sharing = self.server.users.settings.get("sharing", {})
        if not sharing.get("allowed") or not self.user.get("allowSharing"):
            raise RepoError(403, "You may not share objects")
        node = self.node()
        req = ET.fromstring(self.raw_body)
        if req.tag != "share":
            raise RepoError(400, "Expected a share element")
        has_password = req.get("has-password", "0").lower() in ("1", "true", "yes")
        if sharing.get("requirePassword") and not has_password:
            raise RepoError(409, "A share link needs a password")
        if has_password and not req.get("password", "").startswith("VL01"):
            raise RepoError(400, "The share password is not in its salted form")
        share = next((s for s in repo.shares if req.get("hash") and s["hash"] == req.get("hash")), None)
        if share is not None and share["user"].lower() != self.user["login"].lower() and \
                not repo.users.is_admin(self.user):
            raise RepoError(403, "This share link belongs to another user")
        if share is None:
            share = {"hash": secrets.token_hex(12), "user": self.user["login"]}
            repo.shares.append(share)
        for a in ("title", "recipient", "expires", "update", "add", "history"):
            if req.get(a) is not None:
                share[a] = req.get(a)
        share["path"] = "/" + node.path + ("/" if node.folder and node.path else "")
        share["id"] = node.id
        share["url"] = f"{self.base_url()}/share/{share['hash']}"
        share["has-password"] = "1" if has_password else "0"
        share["password"] = req.get("password", "") if has_password else ""
        return xml_reply(200, b'<?xml version="1.0" encoding="UTF-8"?>\n' +
                         ET.tostring(self.share_element(None, share), encoding="utf-8"))

    def m_DELETESHARE(self):
        repo = self.server.repo
        req = ET.fromstring(self.raw_body)
        share = next((s for s in repo.shares if s["hash"] == req.get("hash", "")), None)
        if share is None:
            raise RepoError(404, "No such share link")
        if share["user"].lower() != self.user["login"].lower() and not repo.users.is_admin(self.user):
            raise RepoError(403, "This share link belongs to another user")
        repo.shares.remove(share)
        return Reply(200)

    # ---- search and reports ------------------------------------------------------------------

    def m_SEARCH(self):
        repo = self.server.repo
        names, href, depth, versions, where, limit = dav.parse_search(self.raw_body)
        scope_path = "/".join(split(urllib.parse.unquote(urllib.parse.urlsplit(href).path)))
        scope = repo.get(scope_path)
        if scope is None or not repo.visible(self.user, scope):
            raise RepoError(404, f"/{scope_path} does not exist")
        if depth == "0":
            candidates = [scope]
        elif depth == "1":
            candidates = repo.children(scope.path)
        else:
            candidates = repo.descendants(scope.path)
        ev = dav.SearchEvaluator(self.ctx, repo.content)
        extra = [n for n in (d("resourcetype"), d("version-name")) if n not in names]
        ms = dav.Multistatus()
        count = 0
        # A server may answer a few items beyond the asked limit, so the client can tell there is more.
        if limit is not None:
            limit += max(0, int(self.server.users.settings.get("searchOverrun", 0)))
        for n in candidates:
            if not repo.visible(self.user, n):
                continue
            objects = [(n, None)]
            if versions is not None and not n.folder:
                vers = list(reversed(n.versions))
                objects += [(n, ver) for ver in (vers if versions < 0 else vers[:versions])]
            for node, ver in objects:
                if limit is not None and count >= limit:
                    break
                if where is None or ev.matches(where, node, ver):
                    ms.add(self.ctx, node, ver, names + extra)
                    count += 1
        return xml_reply(207, ms)

    def m_RUNREPORT(self):
        root = ET.fromstring(self.raw_body)
        if root.tag != "runreport":
            raise RepoError(400, "Expected runreport")
        params = [(p.get("id", ""), p.get("value", "")) for p in root.iter("parameter")]
        name = root.get("name", "")
        if name == admin.SIMPLE_SEARCH:
            return xml_reply(207, admin.simple_search(self.ctx, params))
        if name in admin.EMAIL_REPORTS:
            return xml_reply(207, admin.email_report(self.server.users.settings, name, params))
        return xml_reply(207, admin.run_report(self.ctx, name, params))

    # ---- administration ----------------------------------------------------------------------

    def m_VELLOXADMIN_2_0(self):
        return xml_reply(200, admin.AdminHandler(self.server, self.user).handle(self.raw_body))

    def require_admin(self):
        if not self.server.users.is_admin(self.user):
            raise RepoError(403, "Administrator rights are required")

    def m_SMTPADMIN_GET(self):
        self.require_admin()
        return xml_reply(200, admin.smtp_to_xml(self.server.users.smtp))

    def m_SMTPADMIN_SET(self):
        self.require_admin()
        users = self.server.users
        with users.lock:
            users.smtp = admin.smtp_from_xml(self.raw_body)
            users.save()
        return Reply(200)

    def m_SMTPADMIN_TEST(self):
        self.require_admin()
        cfg = admin.smtp_from_xml(self.raw_body)
        result = ET.Element("SMTP-Test")
        if not cfg.get("server"):
            ok, reason = False, "No SMTP server is configured"
        elif not cfg.get("test"):
            ok, reason = False, "No test address is given"
        else:
            ok, reason = True, f"A test message was sent to {cfg['test']}"
            self.server.outbox.append({"to": cfg["test"], "subject": "Test", "time": time.time()})
        result.set("success", "1" if ok else "0")
        result.set("reason", reason)
        return xml_reply(200, b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(result, encoding="utf-8"))


def parse_auth_params(text):
    """key=value pairs of an Authorization header, values quoted or not."""
    out, i, n = {}, 0, len(text)
    while i < n:
        while i < n and text[i] in " ,":
            i += 1
        eq = text.find("=", i)
        if eq < 0:
            break
        key = text[i:eq].strip().lower()
        i = eq + 1
        if i < n and text[i] == '"':
            end = text.find('"', i + 1)
            end = n if end < 0 else end
            out[key] = text[i + 1:end]
            i = end + 1
        else:
            end = text.find(",", i)
            end = n if end < 0 else end
            out[key] = text[i:end].strip()
            i = end
    return out
