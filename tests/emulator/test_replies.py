"""Every kind of reply leaves in one write with its headers, on a connection without Nagle's delay: a reply
whose headers and body were written apart waited some 40 ms for the peer's delayed acknowledgement. The
faults still stall, cut and close as they are asked to."""

import base64
import http.client
import json
import os
import shutil
import socket
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from emulator.repository import Repository  # noqa: E402
from emulator.server import CHUNKED_MIN, EmulatorServer, Handler  # noqa: E402
from emulator.users import UserStore  # noqa: E402

SAMPLE = os.path.join(HERE, "sample")
PROPFIND = b'<?xml version="1.0" encoding="utf-8"?><D:propfind xmlns:D="DAV:"><D:prop><D:resourcetype/>' \
           b'</D:prop></D:propfind>'


class RecordingHandler(Handler):
    """Keeps each connection's writes to the socket, and whether the connection waits for acknowledgements."""
    connections = []

    def setup(self):
        super().setup()
        writes = []
        nodelay = self.connection.getsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY)
        RecordingHandler.connections.append((nodelay, writes))
        write = self.wfile.write

        def recorded(data):
            writes.append(bytes(data))
            return write(data)

        self.wfile.write = recorded


class RepliesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vellox-replies-")
        shutil.copytree(os.path.join(SAMPLE, "repository"), os.path.join(cls.tmp, "repository"))
        users = UserStore(os.path.join(SAMPLE, "users.json"))
        cls.server = EmulatorServer(("127.0.0.1", 0), RecordingHandler,
                                    Repository(os.path.join(cls.tmp, "repository"), users), users,
                                    auth_scheme="basic", quiet=True)
        cls.thread = threading.Thread(target=cls.server.serve_forever, kwargs={"poll_interval": 0.05})
        cls.thread.start()
        cls.port = cls.server.server_address[1]
        cls.auth = "Basic " + base64.urlsafe_b64encode(b"alice:alice").decode().rstrip("=")
        # A document large enough for a chunked reply.
        cls.large = bytes(range(256)) * (CHUNKED_MIN // 256 * 3)
        cls.request("PUT", "/Contents/Projects/large.bin", cls.large)

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.thread.join()
        cls.server.server_close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def request(cls, method, path, body=None, headers=None, auth=True):
        """(status, body, writes of the connection's one reply); the connection is closed after it."""
        RecordingHandler.connections.clear()
        c = http.client.HTTPConnection("127.0.0.1", cls.port, timeout=10)
        sent = {"Connection": "close", **(headers or {})}
        if auth:
            sent["Authorization"] = cls.auth
        try:
            c.request(method, path, body=body, headers=sent)
            r = c.getresponse()
            status, data = r.status, r.read()
        except (http.client.HTTPException, ConnectionError) as e:
            status, data = None, repr(e).encode()
        finally:
            c.close()
        deadline = time.time() + 10
        while not RecordingHandler.connections and time.time() < deadline:
            time.sleep(0.01)
        nodelay, writes = RecordingHandler.connections[-1]
        assert nodelay, "the connection waits for acknowledgements"
        return status, data, writes

    def fault(self, **fault):
        self.assertEqual(self.request("POST", "/_emulator/faults", json.dumps(fault).encode(), auth=False)[0], 200)

    def tearDown(self):
        self.request("DELETE", "/_emulator/faults", auth=False)

    def test_each_reply_leaves_in_one_write(self):
        cases = [
            ("multistatus", "PROPFIND", "/Contents/", PROPFIND, {"Depth": "0"}, True, 207),
            ("document", "GET", "/Contents/Projects/plan.txt", None, {}, True, 200),
            ("not found", "PROPFIND", "/Contents/missing", PROPFIND, {"Depth": "0"}, True, 404),
            ("challenge", "PROPFIND", "/Contents/", PROPFIND, {"Depth": "0"}, False, 401),
            ("control endpoint", "GET", "/_emulator/faults", None, {}, False, 200),
        ]
        for name, method, path, body, headers, auth, status in cases:
            with self.subTest(name):
                got, data, writes = self.request(method, path, body, headers, auth)
                self.assertEqual(got, status)
                self.assertEqual(len(writes), 1, writes[:3])
                self.assertTrue(writes[0].endswith(data), "the body is in the one write")

    def test_the_library_error_page_leaves_in_one_write(self):
        RecordingHandler.connections.clear()
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as c:
            # A header line one byte over the library's limit, and nothing after it to leave unread.
            c.sendall(b"GET / HTTP/1.1\r\nX: " + b"a" * (http.client._MAXLINE + 1 - 3))
            reply = b""
            while chunk := c.recv(65536):
                reply += chunk
        self.assertTrue(reply.startswith(b"HTTP/1.1 431 "), reply[:100])
        nodelay, writes = RecordingHandler.connections[-1]
        self.assertTrue(nodelay)
        self.assertEqual(writes, [reply])

    def test_a_chunked_reply_carries_its_first_chunk_with_the_headers(self):
        status, data, writes = self.request("GET", "/Contents/Projects/large.bin")
        self.assertEqual(status, 200)
        self.assertEqual(data, self.large)
        head, _, first = writes[0].partition(b"\r\n\r\n")
        self.assertIn(b"Transfer-Encoding: chunked", head)
        size, _, piece = first.partition(b"\r\n")
        self.assertGreater(int(size, 16), 0)
        self.assertTrue(piece.startswith(self.large[:16]))
        self.assertEqual(writes[-1], b"0\r\n\r\n")

    def test_faults_answer_as_they_are_asked(self):
        for name, fault, expect in [
            ("status", {"action": "status", "status": 503, "message": "busy"}, 503),
            ("stall", {"action": "stall", "seconds": 0.2}, 200),
            ("hold", {"action": "hold", "seconds": 0.2}, 200),
            ("bad byte", {"action": "bad-byte"}, 200),
        ]:
            with self.subTest(name):
                self.fault(method="GET", path="/Contents/Projects/plan.txt", **fault)
                start = time.time()
                status, _, writes = self.request("GET", "/Contents/Projects/plan.txt")
                self.assertEqual(status, expect)
                self.assertEqual(len(writes), 1)
                if name in ("stall", "hold"):
                    self.assertGreaterEqual(time.time() - start, 0.2)

        with self.subTest("close-mid-body"):
            self.fault(action="close-mid-body", method="GET", path="/Contents/Projects/large.bin", keep=1000)
            status, data, writes = self.request("GET", "/Contents/Projects/large.bin")
            self.assertIsNone(status)
            self.assertIn(b"IncompleteRead(1000 bytes read", data)
            self.assertEqual(len(writes), 1)
            self.assertTrue(writes[0].endswith(b"\r\n\r\n" + self.large[:1000]))

        for action in ("close", "reset"):
            with self.subTest(action):
                self.fault(action=action, method="GET", path="/Contents/Projects/plan.txt")
                status, _, writes = self.request("GET", "/Contents/Projects/plan.txt")
                self.assertIsNone(status)
                self.assertEqual(writes, [])

        with self.subTest("many-names"):
            self.fault(action="many-names", method="PROPFIND", path="/Contents/", count=3000)
            status, data, writes = self.request("PROPFIND", "/Contents/", PROPFIND, {"Depth": "1"})
            self.assertEqual(status, 207)
            self.assertTrue(data.endswith(b"</D:multistatus>"))
            self.assertIn(b"<D:multistatus", writes[0].partition(b"\r\n\r\n")[2])


if __name__ == "__main__":
    unittest.main()
