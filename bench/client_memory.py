#!/usr/bin/env python3
"""The real client's memory: idle after login, after opening a folder of 10,000 documents, and after each of
three reloads of that folder (View > Refresh by its key).

The client runs as a person runs it (tests/app/shell/realclient.py: private Xvfb and openbox, a profile of its
own, the protocol emulator with a copy of the sample repository, logged in with xdotool). The large folder is
made by the emulator from a layer of generated documents (Contents/Bench). After each step the client is left
alone until its resident size holds still, then its RSS, the anonymous and file-backed parts of it, and its
PSS (/proc/PID/smaps_rollup) are printed.

    bench/client_memory.py [--documents N] [--reloads N] [--json FILE] [--smaps FILE] [--heaptrack FILE]
                           [CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER]

Without the three paths, the default build's client and the repository's emulator and sample are used.
--smaps FILE writes the idle client's /proc/PID/smaps there (what each mapping holds); --heaptrack FILE runs
the client under heaptrack, its record in FILE.* (its figures are then heaptrack's, not the client's alone);
the client is killed after the last step, so that heaptrack's "leaked" is what it held then.
"""
import argparse
import json
import os
import signal
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "app", "shell"))
from realclient import RoadFailure, Session, wait_for  # noqa: E402

FOLDER = "Bench"
# The resident size holds still when it moved less than this over the settle window.
STILL_KB = 512
SETTLE_WINDOW = 3.0
SETTLE_LIMIT = 90


def read_fields(path):
    fields = {}
    try:
        with open(path) as data:
            for line in data:
                name, _, rest = line.partition(":")
                value = rest.split()
                if value and value[0].isdigit():
                    fields[name.strip()] = int(value[0])
    except OSError:
        pass
    return fields


def memory(pid):
    """The process's memory in kB: rss, anon, file, shmem (status) and pss (smaps_rollup)."""
    status = read_fields("/proc/%d/status" % pid)
    rollup = read_fields("/proc/%d/smaps_rollup" % pid)
    return {"rss": status.get("VmRSS", 0), "anon": status.get("RssAnon", 0), "file": status.get("RssFile", 0),
            "shmem": status.get("RssShmem", 0), "pss": rollup.get("Pss", 0)}


def smaps_summary(text, top=20):
    """The mappings' resident kB grouped by what they map (a file, [heap], anonymous), largest first."""
    sizes = {}
    name = None
    for line in text.splitlines():
        fields = line.split()
        if fields and "-" in fields[0] and ":" not in fields[0]:
            name = fields[5] if len(fields) > 5 else "[anonymous]"
        elif fields and fields[0] == "Rss:":
            sizes[name] = sizes.get(name, 0) + int(fields[1])
    return sorted(sizes.items(), key=lambda item: -item[1])[:top]


def settle(session, pid):
    """Waits until the client's RSS has held still for the settle window; returns its memory then."""
    time.sleep(1.0)
    samples = []
    deadline = time.monotonic() + SETTLE_LIMIT
    while time.monotonic() < deadline:
        if not session.alive():
            raise RoadFailure("the client ended")
        now = time.monotonic()
        samples.append((now, memory(pid)["rss"]))
        recent = [rss for when, rss in samples if when >= now - SETTLE_WINDOW]
        if samples[0][0] <= now - SETTLE_WINDOW and max(recent) - min(recent) < STILL_KB:
            break
        time.sleep(0.25)
    return memory(pid)


def listings(session):
    """How many listings of the large folder the emulator has answered."""
    return sum(1 for status, method, target in session.requests()
               if method in ("PROPFIND", "BPROPFIND") and target.rstrip("/").endswith("/Contents/" + FOLDER)
               and status.startswith("2"))


def refresh_key(session):
    """View > Refresh's key as xdotool names it (F5 where the inspection names none)."""
    action = session.action(("View", "Refresh")) or {}
    shortcut = action.get("shortcut") or "F5"
    parts = shortcut.split(", ")[0].split("+")
    return "+".join([part.lower() for part in parts[:-1]] + [parts[-1]])


def megabytes(kb):
    return "%7.1f" % (kb / 1024.0)


def run(argv, documents, reloads, smaps_path, heaptrack):
    layer = tempfile.mkdtemp(prefix="vellox-memory-layer-")
    with open(os.path.join(layer, "generated.json"), "w") as plan:
        json.dump({"folders": [{"path": "Contents/" + FOLDER, "count": documents, "seed": 11}]}, plan)
    figures = []
    smaps = None
    wrapper = ["heaptrack", "-o", heaptrack] if heaptrack else None
    with Session(argv, demo=layer, wrapper=wrapper) as session:
        session.login()
        pid = session.pid()
        figures.append(("idle after login", settle(session, pid)))
        if smaps_path:
            with open("/proc/%d/smaps" % pid) as source:
                smaps = source.read()
            with open(smaps_path, "w") as target:
                target.write(smaps)

        session.click_row("^%s$" % FOLDER, view="ContentOutlineView")
        session.key("Return")
        session.wait_window("^%s$" % FOLDER)
        if not wait_for(lambda: listings(session) >= 1, 120):
            raise RoadFailure("the emulator answered no listing of %s" % FOLDER)
        figures.append(("opened %d documents" % documents, settle(session, pid)))

        key = refresh_key(session)
        main_window = session.main_window()
        for number in range(1, reloads + 1):
            before = listings(session)
            session.key(key, window=main_window)
            if not wait_for(lambda: listings(session) > before, 120):
                raise RoadFailure("%s sent no new listing of %s" % (key, FOLDER))
            figures.append(("reload %d" % number, settle(session, pid)))
        if heaptrack:
            # Killed, what the client holds now is what heaptrack reports as never freed; runs with
            # different numbers of reloads compare with heaptrack_print --diff.
            os.kill(pid, signal.SIGKILL)
            session.app.wait(600)
    os.remove(os.path.join(layer, "generated.json"))
    os.rmdir(layer)
    return figures, smaps


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("paths", nargs="*", help="CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER")
    parser.add_argument("--documents", type=int, default=10000)
    parser.add_argument("--reloads", type=int, default=3)
    parser.add_argument("--json", help="also write the figures (kB) to this file")
    parser.add_argument("--smaps", help="write the idle client's /proc/PID/smaps to this file")
    parser.add_argument("--heaptrack", help="run the client under heaptrack, recording into this file")
    args = parser.parse_args()
    paths = args.paths or [os.path.join(ROOT, "build", "default", "src", "app", "vellox"),
                           os.path.join(ROOT, "tests", "emulator", "vellox_emulator.py"),
                           os.path.join(ROOT, "tests", "emulator", "sample")]
    if len(paths) != 3:
        parser.error("give all three paths or none")
    figures, smaps = run([sys.argv[0]] + paths, args.documents, args.reloads, args.smaps, args.heaptrack)

    print("%-24s %7s %7s %7s %7s %7s   (MB)" % ("client_memory", "RSS", "PSS", "anon", "file", "shmem"))
    for step, values in figures:
        print("%-24s %s %s %s %s %s" % (step, megabytes(values["rss"]), megabytes(values["pss"]),
                                          megabytes(values["anon"]), megabytes(values["file"]),
                                          megabytes(values["shmem"])))
    idle, opened, last = figures[0][1], figures[1][1], figures[-1][1]
    print("per %d documents: %+.1f MB RSS; reloads: %+.1f MB RSS" % (
        args.documents, (opened["rss"] - idle["rss"]) / 1024.0, (last["rss"] - opened["rss"]) / 1024.0))
    if smaps:
        print("idle client's largest mappings (RSS, MB):")
        for name, kb in smaps_summary(smaps):
            print("  %s  %s" % (megabytes(kb), name))
    if args.json:
        with open(args.json, "w") as out:
            json.dump([{"step": step, **values} for step, values in figures], out, indent=1)


if __name__ == "__main__":
    main()
