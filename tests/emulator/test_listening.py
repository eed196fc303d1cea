"""The control call that makes the server unreachable for a while, as a heartbeat sees a lost server."""

import http.client
import socket
import time
import unittest

from emulator_harness import EmulatorTest


class PauseListeningTest(EmulatorTest):
    def connect(self):
        return socket.create_connection(("127.0.0.1", self.emu.port), timeout=5)

    def test_connections_are_refused_then_accepted_on_the_same_port(self):
        s = self.session("alice")
        self.assertEqual(s.send("OPTIONS", "/")[0], 200)
        port = self.emu.port
        self.emu.control("POST", "pause-listening", {"seconds": 1.5})
        started = time.time()
        with self.assertRaises(ConnectionRefusedError):
            self.connect()
        # The open keep-alive connection went too.
        with self.assertRaises((http.client.HTTPException, ConnectionError, OSError)):
            s.conn.request("OPTIONS", "/", headers={"Authorization": s.auth_header("OPTIONS", "/")})
            s.conn.getresponse().read()
        deadline = started + 10
        while True:
            try:
                self.connect().close()
                break
            except ConnectionRefusedError:
                self.assertLess(time.time(), deadline, "the port never listened again")
                time.sleep(0.1)
        self.assertGreaterEqual(time.time() - started, 1.4)
        self.assertEqual(self.emu.port, port)
        fresh = self.session("alice")
        self.assertEqual(fresh.send("OPTIONS", "/")[0], 200)

    def test_stop_during_a_pause_ends_the_emulator(self):
        self.emu.control("POST", "pause-listening", {"seconds": 30})
        time.sleep(0.3)
        started = time.time()
        self.emu.proc.terminate()
        self.emu.proc.wait(10)
        self.assertLess(time.time() - started, 5)
        self.emu.start()


if __name__ == "__main__":
    unittest.main()
