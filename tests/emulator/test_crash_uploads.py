"""The recording endpoint that stands in for the crash-report service."""

import http.client
import io
import unittest
import zipfile

from emulator_harness import EmulatorTest


def zipped(entries):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        for name, text in entries.items():
            archive.writestr(name, text)
    return data.getvalue()


class CrashUploadTest(EmulatorTest):
    def post(self, body, headers, query=""):
        c = http.client.HTTPConnection("127.0.0.1", self.emu.port, timeout=10)
        c.request("POST", "/_emulator/crash-upload" + query, body=body, headers=headers)
        status = c.getresponse().status
        c.close()
        return status

    def test_uploads_are_recorded_with_key_entries_and_the_status_asked_for(self):
        archive = zipped({"report.txt": "crash", "user_prefs.txt": "{}"})
        self.assertEqual(self.post(archive, {"Content-Type": "application/zip", "X-API-Key": "k3y"}), 200)
        self.assertEqual(self.post(b"plain", {"Content-Type": "application/zip"}, "?status=500"), 500)
        uploads = self.emu.control("GET", "crash-uploads")
        self.assertEqual(uploads[0], {"contentType": "application/zip", "apiKey": "k3y", "size": len(archive),
                                      "entries": {"report.txt": 5, "user_prefs.txt": 2}, "status": 200})
        self.assertEqual((uploads[1]["apiKey"], uploads[1]["entries"], uploads[1]["status"]), (None, None, 500))
        self.emu.control("DELETE", "crash-uploads")
        self.assertEqual(self.emu.control("GET", "crash-uploads"), [])
        self.assertEqual(self.emu.requests(), [], "uploads go to the control side, not the request log")


if __name__ == "__main__":
    unittest.main()
