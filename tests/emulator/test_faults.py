"""Fault injection through the control endpoint, and the request log."""

import http.client
import socket
import time
import unittest

import emulator_harness as h
from emulator_harness import EmulatorTest

PLAN = "/Contents/Projects/plan.txt"


class FaultTest(EmulatorTest):
    def test_status_with_server_message(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        self.emu.fault(method="GET", path=PLAN, action="status", status=503, message="Wartung läuft")
        status, r, payload = s.send("GET", PLAN)
        self.assertEqual(status, 503)
        self.assertEqual(r.getheader("x-vellox-message").encode("latin-1").decode("utf-8"), "Wartung läuft")
        self.assertEqual(payload, b"")
        self.assertEqual(s.send("GET", PLAN)[0], 200, "a fault is used once unless told otherwise")
        self.emu.fault(method="GET", path=PLAN, action="status", status=403, body="Not today")
        status, r, payload = s.send("GET", PLAN)
        self.assertEqual((status, payload, r.getheader("x-vellox-message")), (403, b"Not today", None))

    def test_matching_by_method_path_prefix_and_times(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        self.emu.fault(path="/Contents/Projects/*", action="status", status=500, times=2)
        self.emu.fault(method="MKCOL", action="status", status=507)
        cases = [("GET", PLAN, 500), ("GET", "/Contents/", 200), ("PROPFIND", "/Contents/Projects/", 500),
                 ("GET", PLAN, 200), ("MKCOL", "/Contents/New/", 507), ("MKCOL", "/Contents/New/", 201)]
        for method, path, status in cases:
            with self.subTest(method=method, path=path):
                self.assertEqual(s.send(method, path, headers={"Depth": "0"})[0], status)
        self.emu.fault(action="status", status=500, times=0)
        for _ in range(3):
            self.assertEqual(s.send("GET", PLAN)[0], 500)
        self.emu.control("DELETE", "faults")
        self.assertEqual(s.send("GET", PLAN)[0], 200)
        # The first matching requests pass, the next one fails.
        self.emu.fault(method="GET", path=PLAN, action="status", status=503, skip=2)
        self.assertEqual([s.send("GET", PLAN)[0] for _ in range(4)], [200, 200, 503, 200])

    def test_a_path_with_a_query_fails_only_that_query(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        self.emu.fault(method="GET", path=PLAN + "?version=*", action="status", status=500, times=0)
        self.emu.fault(method="GET", path=PLAN + "?raw=1", action="status", status=404, times=0)
        cases = [(PLAN, 200), (PLAN + "?version=1", 500), (PLAN + "?version=2", 500), (PLAN + "?raw=1", 404),
                 (PLAN + "?raw=10", 200)]
        for target, status in cases:
            with self.subTest(target=target):
                self.assertEqual(s.send("GET", target)[0], status)

    def test_close_without_answer(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        self.emu.fault(method="GET", action="close")
        c = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=10)
        c.request("GET", PLAN, headers={"Authorization": s.auth_header("GET", PLAN)})
        with self.assertRaises(http.client.RemoteDisconnected):
            c.getresponse()
        c.close()
        self.assertEqual([(e["method"], e["status"]) for e in self.emu.requests()][-1], ("GET", 0))

    def test_reset_without_answer(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        self.emu.fault(method="GET", action="reset")
        c = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=10)
        c.request("GET", PLAN, headers={"Authorization": s.auth_header("GET", PLAN)})
        with self.assertRaises(ConnectionResetError):
            c.getresponse()
        c.close()
        self.assertEqual([(e["method"], e["status"]) for e in self.emu.requests()][-1], ("GET", 0))
        self.assertEqual(s.send("GET", PLAN)[0], 200)

    def test_close_mid_body(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        self.emu.fault(method="GET", path=PLAN, action="close-mid-body")
        c = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=10)
        c.request("GET", PLAN, headers={"Authorization": s.auth_header("GET", PLAN), "Accept-Encoding": "gzip"})
        r = c.getresponse()
        self.assertEqual(r.status, 200)
        self.assertIsNone(r.getheader("Content-Encoding"))
        with self.assertRaises(http.client.IncompleteRead) as cm:
            r.read()
        self.assertGreater(len(cm.exception.partial), 0)
        c.close()

    def test_close_mid_body_keeps_the_given_number_of_bytes(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        for keep, expect in ((0, lambda n: 0), (3, lambda n: 3), (-1, lambda n: n - 1)):
            self.emu.fault(method="GET", path=PLAN, action="close-mid-body", keep=keep)
            c = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=10)
            c.request("GET", PLAN, headers={"Authorization": s.auth_header("GET", PLAN)})
            r = c.getresponse()
            length = int(r.getheader("Content-Length"))
            with self.assertRaises(http.client.IncompleteRead) as cm:
                r.read()
            self.assertEqual(len(cm.exception.partial), expect(length), keep)
            c.close()

    def test_close_mid_request_reads_part_of_the_body_and_stores_nothing(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        target = "/Home/alice/cut.txt"
        body = b"x" * 1000
        self.emu.fault(method="PUT", path=target, action="close-mid-request", keep=100)
        c = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=10)
        c.putrequest("PUT", target)
        c.putheader("Authorization", s.auth_header("PUT", target))
        c.putheader("Content-Length", str(len(body)))
        c.endheaders()
        try:
            c.send(body)
            with self.assertRaises((http.client.RemoteDisconnected, ConnectionResetError, BrokenPipeError)):
                c.getresponse()
        except (ConnectionResetError, BrokenPipeError):
            pass
        c.close()
        last = self.emu.requests()[-1]
        self.assertEqual((last["method"], last["status"]), ("PUT", 0))
        self.assertEqual(s.send("GET", target)[0], 404)

    def test_close_mid_request_on_every_upload_form(self):
        """Sized and chunked bodies, with and without Expect: 100-continue (the client's PUT is chunked
        and waits for 100 Continue): the interim answer comes when asked for, the given part of the body
        is read and logged, then the connection ends without an answer."""
        s = self.session("alice")
        s.send("OPTIONS", "/")
        body = bytes(65 + i % 26 for i in range(1024))
        cases = [  # chunked, expect, keep, bytes read
            (False, False, 100, 100), (False, True, None, 512), (False, True, -24, 1000), (False, False, 0, 0),
            (True, True, 100, 100), (True, False, 300, 300), (True, True, None, 32), (True, False, -5, 32)]
        for number, (chunked, expect, keep, read) in enumerate(cases):
            with self.subTest(chunked=chunked, expect=expect, keep=keep):
                target = "/Home/alice/cut-%d.txt" % number
                fault = {"method": "PUT", "path": target, "action": "close-mid-request"}
                if keep is not None:
                    fault["keep"] = keep
                self.emu.fault(**fault)
                head = "PUT %s HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\n" % (
                    target, s.auth_header("PUT", target))
                head += "Transfer-Encoding: chunked\r\n" if chunked else "Content-Length: %d\r\n" % len(body)
                head += "Expect: 100-continue\r\n\r\n" if expect else "\r\n"
                payload = b"".join(b"%x\r\n%s\r\n" % (64, body[i:i + 64]) for i in range(0, len(body), 64)) \
                    + b"0\r\n\r\n" if chunked else body
                sock = socket.create_connection(("127.0.0.1", self.emu.port), timeout=10)
                try:
                    sock.sendall(head.encode())
                    if expect:
                        self.assertEqual(sock.recv(4096), b"HTTP/1.1 100 Continue\r\n\r\n")
                    try:
                        sock.sendall(payload)
                        answer = sock.recv(4096)
                    except (ConnectionResetError, BrokenPipeError):
                        answer = b""
                    self.assertEqual(answer, b"", "no answer after the cut")
                finally:
                    sock.close()
                last = self.emu.requests()[-1]
                self.assertEqual((last["method"], last["path"], last["status"]), ("PUT", target, 0))
                self.assertEqual(last["body"], body[:read].decode())
                self.assertEqual(s.send("GET", target)[0], 404)

    def test_a_body_the_client_leaves_half_sent_stores_nothing(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        cases = [("/Home/alice/new-cut.txt", 404),  # a new document is not made
                 (PLAN, 200)]                       # an existing one keeps its content
        for target, after in cases:
            with self.subTest(target=target):
                before = s.send("GET", target)[2] if after == 200 else None
                sock = socket.create_connection(("127.0.0.1", self.emu.port), timeout=10)
                sock.sendall(("PUT %s HTTP/1.1\r\nHost: x\r\nAuthorization: %s\r\nContent-Length: 1000\r\n\r\n"
                              % (target, s.auth_header("PUT", target))).encode() + b"y" * 100)
                sock.shutdown(socket.SHUT_WR)
                self.assertEqual(sock.recv(4096), b"", "no answer to a request that never ended")
                sock.close()
                status, _, content = s.send("GET", target)
                self.assertEqual(status, after)
                if before is not None:
                    self.assertEqual(content, before)

    def test_stall(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        self.emu.fault(method="GET", action="stall", seconds=1.5)
        c = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=0.5)
        c.request("GET", PLAN, headers={"Authorization": s.auth_header("GET", PLAN)})
        with self.assertRaises(socket.timeout):
            c.getresponse()
        c.close()
        start = time.monotonic()
        self.emu.fault(method="GET", action="stall", seconds=1)
        self.assertEqual(s.send("GET", PLAN)[0], 200)
        self.assertGreaterEqual(time.monotonic() - start, 1)

    def test_hold_waits_for_the_release(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        for release in ("release", "faults"):
            self.emu.fault(method="GET", path=PLAN, action="hold")
            c = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=0.5)
            c.request("GET", PLAN, headers={"Authorization": s.auth_header("GET", PLAN)})
            with self.assertRaises(socket.timeout):
                c.getresponse()
            # Other requests go on meanwhile.
            self.assertEqual(s.send("PROPFIND", "/Contents/", headers={"Depth": "0"})[0], 207)
            self.emu.control("POST" if release == "release" else "DELETE", release)
            c.sock.settimeout(10)
            self.assertEqual(c.getresponse().status, 200, release)
            c.close()

    def test_hold_reply_stores_the_upload_before_it_waits(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        target = "/Contents/held.txt"
        self.emu.fault(method="PUT", path=target, action="hold-reply")
        c = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=0.5)
        c.request("PUT", target, body=b"stored", headers={"Authorization": s.auth_header("PUT", target)})
        with self.assertRaises(socket.timeout):
            c.getresponse()
        # The body is stored while the answer waits.
        status, _, payload = s.send("GET", target)
        self.assertEqual((status, payload), (200, b"stored"))
        self.emu.control("POST", "release")
        c.sock.settimeout(10)
        self.assertEqual(c.getresponse().status, 201)
        c.close()

    def test_status_fault_refuses_put_before_100_continue(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        self.emu.fault(method="PUT", action="status", status=507, message="No space")
        sock = socket.create_connection(("127.0.0.1", self.emu.port), timeout=10)
        try:
            sock.sendall(("PUT /Contents/x.bin HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                          s.auth_header("PUT", "/Contents/x.bin") +
                          "\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n").encode())
            reply = sock.recv(4096)
            self.assertTrue(reply.startswith(b"HTTP/1.1 507"))
            self.assertIn(b"x-vellox-message: No space", reply)
        finally:
            sock.close()


class IdleTimeoutTest(unittest.TestCase):
    def test_idle_connection_is_closed_and_a_new_one_works(self):
        emu = h.Emulator("basic", extra_args=("--idle-timeout", "0.5"))
        try:
            sock = socket.create_connection(("127.0.0.1", emu.port), timeout=10)
            sock.sendall(b"OPTIONS / HTTP/1.1\r\nHost: x\r\nAuthorization: " +
                         h.client_basic("alice", "alice").encode() + b"\r\nContent-Length: 0\r\n\r\n")
            first = sock.recv(65536)
            self.assertTrue(first.startswith(b"HTTP/1.1 200"))
            # Nothing more is sent; the server closes the idle connection (recv returns end of stream).
            self.assertEqual(sock.recv(100), b"")
            sock.close()
            s = h.Session(emu, "alice", "alice")
            self.assertEqual(s.send("OPTIONS", "/")[0], 200)
            s.close()
        finally:
            emu.stop()


class DigestFaultTest(EmulatorTest):
    auth = "digest"

    def test_expire_nonce_fault(self):
        s = self.session("alice")
        self.assertEqual(s.send("OPTIONS", "/")[0], 200)
        self.emu.fault(method="PROPFIND", action="expire-nonce")
        c = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=10)
        c.request("PROPFIND", "/", headers={"Authorization": s.auth_header("PROPFIND", "/"), "Depth": "0"})
        r = c.getresponse()
        r.read()
        c.close()
        self.assertEqual(r.status, 401)
        self.assertIn('stale="true"', r.getheader("WWW-Authenticate"))


class RequestLogTest(EmulatorTest):
    def test_log_holds_sequence_with_headers_and_bodies(self):
        s = self.session("alice")
        s.send("OPTIONS", "/")
        self.emu.control("DELETE", "log")
        s.send("CHECKOUT", PLAN)
        s.send("PUT", PLAN, "new content", {"Content-Type": "application/octet-stream"})
        s.send("PROPPATCH", PLAN, '<D:propertyupdate xmlns:D="DAV:"/>')
        s.send("CHECKIN", PLAN)
        log = self.emu.requests()
        self.assertEqual([(e["method"], e["path"], e["status"]) for e in log],
                         [("CHECKOUT", PLAN, 200), ("PUT", PLAN, 204), ("PROPPATCH", PLAN, 207),
                          ("CHECKIN", PLAN, 201)])
        put = log[1]
        self.assertEqual(put["body"], "new content")
        self.assertIn(["Content-Type", "application/octet-stream"], put["headers"])
        with open(self.emu.log, "rb") as f:
            text = f.read()
        self.assertIn(b"REQUEST 204 PUT /Contents/Projects/plan.txt\n", text)
        self.assertIn(b"\n\nBODY 11\nnew content\n", text)

    def test_control_endpoint_is_not_logged_and_needs_no_login(self):
        self.emu.control("DELETE", "log")
        self.emu.fault(action="status", status=500, method="NOPE")
        self.assertEqual(self.emu.requests(), [])
        self.assertEqual(self.emu.control("GET", "faults")[0]["method"], "NOPE")


class TlsTest(unittest.TestCase):
    def test_https_with_given_certificate(self):
        import os
        import ssl
        import subprocess
        import tempfile
        with tempfile.TemporaryDirectory() as tmp:
            cert, key = os.path.join(tmp, "cert.pem"), os.path.join(tmp, "key.pem")
            made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                   "-out", cert, "-days", "1", "-subj", "/CN=localhost",
                                   "-addext", "subjectAltName=IP:127.0.0.1"], capture_output=True)
            if made.returncode != 0:
                self.skipTest("openssl is not available")
            emu = h.Emulator("basic", extra_args=("--tls-cert", cert, "--tls-key", key))
            try:
                ctx = ssl.create_default_context(cafile=cert)
                c = http.client.HTTPSConnection("127.0.0.1", emu.port, context=ctx, timeout=10)
                c.request("OPTIONS", "/", headers={"Authorization": h.client_basic("alice", "alice")})
                r = c.getresponse()
                r.read()
                self.assertEqual((r.status, r.getheader("x-vellox-username")), (200, "alice"))
                c.request("GET", PLAN, headers={"Authorization": h.client_basic("alice", "alice")})
                r = c.getresponse()
                self.assertTrue(r.read().startswith(b"Project plan"))
                c.close()
                # The control endpoint takes plain HTTP on the same port; other requests need TLS.
                self.assertEqual([e["method"] for e in emu.requests()], ["OPTIONS", "GET"])
                plain = http.client.HTTPConnection("127.0.0.1", emu.port, timeout=10)
                plain.request("OPTIONS", "/", headers={"Authorization": h.client_basic("alice", "alice")})
                self.assertEqual(plain.getresponse().status, 400)
                plain.close()
            finally:
                emu.stop()


if __name__ == "__main__":
    unittest.main()
