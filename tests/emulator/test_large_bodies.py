"""Large uploads and downloads pass through the emulator without sitting in its memory: an upload's body
goes to a file as it arrives and becomes the document by a rename, a download is read from its file a
piece at a time. The emulator's peak resident size is read from /proc before and after."""

import hashlib
import http.client
import os
import time
import unittest
import zlib

from emulator_harness import EmulatorTest

PLAN = "/Contents/Projects/plan.txt"
SIZE = 128 << 20
# Far below the body's size: a body held whole (or twice, by the request log) passes it at once.
GROWTH_LIMIT = SIZE // 4
PIECE = 1 << 20


def piece(i):
    # Differs from piece to piece, so that a piece out of place changes the digest.
    return hashlib.sha256(b"%d" % i).digest() * (PIECE // 32)


class Generated:
    """SIZE bytes read as from a file, made as they are read."""

    def __init__(self):
        self.at = 0
        self.digest = hashlib.sha256()

    def read(self, n=-1):
        if self.at >= SIZE:
            return b""
        data = piece(self.at // PIECE)[self.at % PIECE:]
        data = data[:n] if n >= 0 else data
        self.at += len(data)
        self.digest.update(data)
        return data


def pieces():
    for i in range(SIZE // PIECE):
        yield piece(i)


def expected_digest():
    d = hashlib.sha256()
    for p in pieces():
        d.update(p)
    return d.hexdigest()


class LargeBodiesTest(EmulatorTest):
    def peak(self):
        with open(f"/proc/{self.emu.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        self.fail("no peak resident size")

    def incoming_left(self):
        folder = os.path.join(self.emu.repo, "incoming")
        return os.listdir(folder) if os.path.isdir(folder) else []

    def upload(self, s, method, path, chunked):
        """Sends a SIZE body on a fresh connection with the session's credentials (asked for beforehand,
        so that the body goes once)."""
        conn = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=120)
        headers = {"Authorization": s.auth_header(method, path)}
        if chunked:
            conn.request(method, path, body=pieces(), headers=headers, encode_chunked=True)
        else:
            headers["Content-Length"] = str(SIZE)
            conn.request(method, path, body=Generated(), headers=headers)
        r = conn.getresponse()
        r.read()
        conn.close()
        return r.status

    def download(self, s, path, gzip):
        conn = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=120)
        headers = {"Authorization": s.auth_header("GET", path)}
        if gzip:
            headers["Accept-Encoding"] = "gzip"
        conn.request("GET", path, headers=headers)
        r = conn.getresponse()
        digest, size = hashlib.sha256(), 0
        if r.getheader("Content-Encoding") == "gzip":
            unpacker = zlib.decompressobj(31)
            while data := r.read(PIECE):
                data = unpacker.decompress(data)
                digest.update(data)
                size += len(data)
            digest.update(unpacker.flush())
        else:
            while data := r.read(PIECE):
                digest.update(data)
                size += len(data)
        conn.close()
        return r.status, size, digest.hexdigest()

    def test_a_large_upload_and_its_download_keep_the_memory_small(self):
        alice = self.session()
        alice.send("PROPFIND", "/Contents/", headers={"Depth": "0"})
        want = expected_digest()
        before = self.peak()
        for name, method, path, chunked, status in [
            ("new document, sized body", "PUT", "/Contents/Projects/large.bin", False, 201),
            ("check-in, chunked body", "PUT", PLAN, True, 204),
        ]:
            with self.subTest(name):
                if path == PLAN:
                    self.assertEqual(alice.send("CHECKOUT", PLAN)[0], 200)
                self.assertEqual(self.upload(alice, method, path, chunked), status)
                if path == PLAN:
                    self.assertEqual(alice.send("CHECKIN", PLAN)[0], 201)
                with open(os.path.join(self.emu.repo, "tree", path[1:]), "rb") as f:
                    self.assertEqual(hashlib.file_digest(f, "sha256").hexdigest(), want)
                self.assertLess(self.peak() - before, GROWTH_LIMIT)
                self.assertEqual(self.incoming_left(), [])
        for gzip in (False, True):
            with self.subTest(f"download, gzip {gzip}"):
                self.assertEqual(self.download(alice, "/Contents/Projects/large.bin", gzip), (200, SIZE, want))
                self.assertLess(self.peak() - before, GROWTH_LIMIT)
        status, r, _ = alice.send("HEAD", PLAN)
        self.assertEqual((status, r.getheader("Content-Length")), (200, str(SIZE)))
        with open(self.emu.log, "rb") as f:
            logged = sum(1 for line in f if line == f"BODY {SIZE}\n".encode())
        self.assertEqual(logged, 2, "the request log holds each large body whole")

    def test_an_upload_broken_off_leaves_no_document_and_no_file(self):
        alice = self.session()
        alice.send("PROPFIND", "/Contents/", headers={"Depth": "0"})
        conn = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=120)
        conn.putrequest("PUT", "/Contents/Projects/cut.bin")
        conn.putheader("Authorization", alice.auth_header("PUT", "/Contents/Projects/cut.bin"))
        conn.putheader("Content-Length", str(SIZE))
        conn.endheaders()
        for i in range(8):
            conn.send(piece(i))
        conn.close()
        # The emulator has seen the end of the connection once its log holds the request.
        self.assertTrue(self.wait_for(lambda: any(e["path"] == "/Contents/Projects/cut.bin"
                                                  for e in self.emu.requests())))
        self.assertEqual(alice.send("HEAD", "/Contents/Projects/cut.bin")[0], 404)
        self.assertEqual(self.incoming_left(), [])

    def wait_for(self, condition, limit=30):
        deadline = time.time() + limit
        while time.time() < deadline:
            if condition():
                return True
            time.sleep(0.05)
        return False


if __name__ == "__main__":
    unittest.main()
