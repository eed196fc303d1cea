"""The repository's state on disk: written a moment after changes, whole at any time, and at the end."""

import json
import os
import threading
import time
import unittest

import emulator_harness as h
from emulator_harness import V, EmulatorTest, prop, propfind

WAIT = 30


def document_id(session, path):
    ms = session.xml("PROPFIND", path, propfind(["documentid"], ns="VELLOX:"), {"Depth": "0"})
    return prop(ms, path, V + "documentid").text


class StateFile:
    def __init__(self, emu):
        self.path = os.path.join(emu.repo, "state.json")

    def objects(self):
        with open(self.path, encoding="utf-8") as f:
            return json.load(f)["objects"]

    def wait_for(self, key):
        deadline = time.monotonic() + WAIT
        while key not in self.objects():
            if time.monotonic() > deadline:
                raise AssertionError(f"{key} was not written within {WAIT} s")
            time.sleep(0.05)
        return self.objects()[key]


class HeldStateTest(EmulatorTest):
    # Changes are not written by time during these tests: only when asked, and at the end.
    args = ("--state-delay", "600")

    def test_a_change_is_not_written_on_the_request_but_at_the_end(self):
        s = self.session("alice")
        self.assertEqual(s.send("PUT", "/Contents/late.txt", "late")[0], 201)
        oid = document_id(s, "/Contents/late.txt")
        state = StateFile(self.emu)
        self.assertNotIn("Contents/late.txt", state.objects())
        self.emu.restart()
        self.assertEqual(state.objects()["Contents/late.txt"]["id"], oid)
        self.assertEqual(document_id(self.session("alice"), "/Contents/late.txt"), oid)

    def test_a_kill_loses_only_what_was_not_written_and_leaves_the_state_whole(self):
        s = self.session("alice")
        s.send("PUT", "/Contents/kept.txt", "kept")
        kept = document_id(s, "/Contents/kept.txt")
        self.emu.control("POST", "save")
        s.send("PUT", "/Contents/lost.txt", "lost")
        lost = document_id(s, "/Contents/lost.txt")
        self.emu.restart(kill=True)
        objects = StateFile(self.emu).objects()
        self.assertEqual(objects["Contents/kept.txt"]["id"], kept)
        again = self.session("alice")
        self.assertEqual(document_id(again, "/Contents/kept.txt"), kept)
        # The file of the change lost is still there: taken in again as a document of its own.
        self.assertEqual(again.send("GET", "/Contents/lost.txt")[2], b"lost")
        self.assertNotEqual(document_id(again, "/Contents/lost.txt"), lost)


class ImmediateStateTest(EmulatorTest):
    args = ("--state-delay", "0")

    def test_each_change_is_written_before_its_reply(self):
        s = self.session("alice")
        for name in ("a.txt", "b.txt"):
            s.send("PUT", f"/Contents/{name}", "x")
            self.assertEqual(StateFile(self.emu).objects()[f"Contents/{name}"]["id"],
                             document_id(s, f"/Contents/{name}"))


class QuietMomentTest(EmulatorTest):
    args = ("--state-delay", "0.05")

    def test_changes_are_written_after_a_quiet_moment_and_survive_a_kill(self):
        s = self.session("alice")
        s.send("PUT", "/Contents/quiet.txt", "quiet")
        oid = document_id(s, "/Contents/quiet.txt")
        self.assertEqual(StateFile(self.emu).wait_for("Contents/quiet.txt")["id"], oid)
        self.emu.restart(kill=True)
        self.assertEqual(document_id(self.session("alice"), "/Contents/quiet.txt"), oid)

    def test_a_reader_always_finds_a_whole_state(self):
        state, done, failures = StateFile(self.emu), threading.Event(), []

        def write():
            w = h.Session(self.emu, "alice", "alice")
            try:
                for i in range(60):
                    w.send("PUT", f"/Contents/burst-{i}.txt", "x")
            finally:
                w.close()
                done.set()

        writer = threading.Thread(target=write)
        writer.start()
        reads = 0
        while not done.is_set() or reads == 0:
            try:
                state.objects()
            except (ValueError, OSError) as e:
                failures.append(repr(e))
            reads += 1
        writer.join()
        self.assertEqual(failures, [])
        state.wait_for("Contents/burst-59.txt")


if __name__ == "__main__":
    unittest.main()
