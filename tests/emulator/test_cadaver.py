"""A standard WebDAV client (cadaver) against the emulator: the plain WebDAV methods work for it."""

import os
import shutil
import subprocess
import tempfile
import unittest

from emulator_harness import D, EmulatorTest, prop, propfind


class CadaverRun:
    def cadaver(self, commands, login="alice"):
        home = tempfile.mkdtemp(prefix="vellox-cadaver-")
        try:
            with open(os.path.join(home, ".netrc"), "w") as f:
                f.write(f"machine 127.0.0.1 login {login} password {login}\n")
            os.chmod(os.path.join(home, ".netrc"), 0o600)
            with open(os.path.join(home, "local.txt"), "w") as f:
                f.write("uploaded by cadaver\n")
            env = dict(os.environ, HOME=home)
            script = "\n".join(commands + ["quit"]) + "\n"
            done = subprocess.run(["cadaver", f"http://127.0.0.1:{self.emu.port}/Contents/"], input=script,
                                  capture_output=True, text=True, cwd=home, env=env, timeout=60)
            fetched = os.path.join(home, "fetched.txt")
            got = None
            if os.path.exists(fetched):
                with open(fetched) as f:
                    got = f.read()
            return done.stdout + done.stderr, got
        finally:
            shutil.rmtree(home, ignore_errors=True)

    def run_cycle(self):
        out, fetched = self.cadaver([
            "ls",
            "mkcol Cadaver",
            "cd Cadaver",
            "put local.txt",
            "propset local.txt Colour blue",
            "propget local.txt Colour",
            "copy local.txt copy.txt",
            "move copy.txt moved.txt",
            "get moved.txt fetched.txt",
            "delete local.txt",
            "ls",
        ])
        self.assertIn("Projects", out)
        self.assertIn("blue", out)
        self.assertEqual(fetched, "uploaded by cadaver\n")
        s = self.session("alice")
        self.assertEqual(s.send("GET", "/Contents/Cadaver/moved.txt")[2], b"uploaded by cadaver\n")
        self.assertEqual(s.send("GET", "/Contents/Cadaver/local.txt")[0], 404)
        self.assertEqual(s.send("GET", "/Contents/Cadaver/copy.txt")[0], 404)
        ms = s.xml("PROPFIND", "/Contents/Cadaver/", propfind(["resourcetype"]), {"Depth": "0"})
        self.assertIsNotNone(prop(ms, "/Contents/Cadaver/", D + "resourcetype").find(D + "collection"))
        return out


@unittest.skipIf(shutil.which("cadaver") is None, "cadaver is not installed")
class CadaverBasicTest(CadaverRun, EmulatorTest):
    def test_standard_methods(self):
        self.run_cycle()

    def test_refusal_is_reported(self):
        out, _ = self.cadaver(["mkcol Finance/Hidden"], login="bob")
        self.assertIn("403", out)


@unittest.skipIf(shutil.which("cadaver") is None, "cadaver is not installed")
class CadaverDigestTest(CadaverRun, EmulatorTest):
    auth = "digest"

    def test_standard_methods(self):
        self.run_cycle()


if __name__ == "__main__":
    unittest.main()
