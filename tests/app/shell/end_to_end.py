#!/usr/bin/env python3
"""The real client on a private Xvfb with openbox, driven by xdotool as a user would.

Starts the emulator with the sample repository, a demo profile of the test's own (HOME and XDG folders
in a temporary folder) with the saved server "VelLox demo" for alice, and the client. Types the password
into the login sheet, answers the welcome message, waits for the window title "Contents", quits with
Ctrl+Q and checks: exit status 0 within the limit, PROPFIND of /Contents/ and LOGOUT seen by the
emulator, tabs.xml written, no sanitizer report.

    end_to_end.py CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

QUIT_LIMIT = 40
STEP_LIMIT = 60


def fail(message, client_log=None):
    print("end_to_end: " + message, file=sys.stderr)
    if client_log and os.path.exists(client_log):
        with open(client_log, errors="replace") as log:
            sys.stderr.write(log.read()[-6000:])
    sys.exit(1)


def wait_for(condition, limit, what):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.25)
    return None


def xdotool(env, *args):
    result = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else ""


def window_area(env, window):
    geometry = xdotool(env, "getwindowgeometry", window)
    for line in geometry.splitlines():
        if "Geometry:" in line:
            width, height = line.split(":")[1].strip().split("x")
            return int(width) * int(height)
    return 0


def start_xvfb(work, processes):
    """Starts a private Xvfb and returns its display once a client can connect to it.

    Xvfb picks a free display itself (-displayfd); a server that reports one and still refuses clients
    (seen once on a busy machine) is replaced rather than failing the run."""
    for attempt in range(3):
        xvfb_log = os.path.join(work, "xvfb-%d.log" % attempt)
        read_end, write_end = os.pipe()
        with open(xvfb_log, "w") as log:
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                     "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,), stderr=log)
        processes.append(xvfb)
        os.close(write_end)
        # Xvfb writes the number and its newline apart, and dies when the second write finds the pipe
        # closed: read up to the newline.
        answer = b""
        while not answer.endswith(b"\n"):
            piece = os.read(read_end, 32)
            if not piece:
                break
            answer += piece
        display = answer.decode().strip()
        os.close(read_end)
        env = dict(os.environ, DISPLAY=":" + display)
        if display and wait_for(lambda: xdotool(env, "getdisplaygeometry"), 10, "display"):
            return display
        print("end_to_end: Xvfb display :%s refused clients; starting another" % display, file=sys.stderr)
        with open(xvfb_log, errors="replace") as log:
            sys.stderr.write(log.read()[-2000:])
        xvfb.kill()
        xvfb.wait()
    fail("Xvfb did not start")


def main():
    client, emulator, sample = sys.argv[1:4]
    for tool in ("Xvfb", "openbox", "xdotool"):
        if not shutil.which(tool):
            fail(tool + " is missing (scripts/install-deps installs it)")
    work = tempfile.mkdtemp(prefix="vellox-e2e-")
    processes = []
    try:
        shutil.copytree(os.path.join(sample, "repository"), os.path.join(work, "repository"))
        shutil.copy(os.path.join(sample, "users.json"), os.path.join(work, "users.json"))
        port_file = os.path.join(work, "port")
        requests_log = os.path.join(work, "requests.log")
        processes.append(subprocess.Popen(
            [sys.executable, emulator, "--repo", os.path.join(work, "repository"), "--users",
             os.path.join(work, "users.json"), "--port", "0", "--port-file", port_file, "--log", requests_log,
             "--quiet"]))
        if not wait_for(lambda: os.path.exists(port_file) and open(port_file).read().strip(), 30, "emulator"):
            fail("the emulator did not start")
        port = open(port_file).read().strip()

        display = start_xvfb(work, processes)
        env = dict(os.environ, DISPLAY=":" + display, QT_QPA_PLATFORM="xcb")
        processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        time.sleep(1)

        profile = os.path.join(work, "profile")
        folders = {"HOME": "home", "XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data",
                   "XDG_CACHE_HOME": "cache", "XDG_STATE_HOME": "state", "XDG_RUNTIME_DIR": "runtime"}
        for variable, name in folders.items():
            path = os.path.join(profile, name)
            os.makedirs(path, mode=0o700, exist_ok=True)
            env[variable] = path
        settings = os.path.join(env["XDG_DATA_HOME"], "VelLox", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "client.cfg"), "w") as config:
            config.write('<?xml version="1.0" encoding="UTF-8"?>\n<clientConfig><server><url>http://127.0.0.1:%s/'
                         '</url><connectionName>VelLox demo</connectionName><authType>internal</authType>'
                         '<userName>alice</userName><lastLogin>0</lastLogin></server></clientConfig>\n' % port)
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "VelLox"))
        with open(os.path.join(env["XDG_CONFIG_HOME"], "VelLox", "VelLoxClient.conf"), "w") as conf:
            conf.write("[General]\nActionOnStartup=1\nStartupConnection=VelLox demo\nAutoReconnnect=false\n")
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0:halt_on_error=1"
        client_log = os.path.join(work, "client.log")
        with open(client_log, "w") as log:
            app = subprocess.Popen([client], env=env, stdout=log, stderr=subprocess.STDOUT)
        processes.append(app)

        if not wait_for(lambda: xdotool(env, "search", "--name", "^VelLox Client$"), STEP_LIMIT, "window"):
            fail("the window \"VelLox Client\" did not appear", client_log)
        # The login sheet of "VelLox demo" opens with the password field focused.
        if not wait_for(lambda: xdotool(env, "search", "--onlyvisible", "--name", "VelLox demo|Connect|Log"),
                        STEP_LIMIT, "sheet"):
            time.sleep(2)
        time.sleep(1)
        xdotool(env, "type", "--delay", "50", "alice")
        xdotool(env, "key", "Return")

        # The emulator's welcome message comes as an alert, titled like the main window; Return answers it.
        main_window = max(xdotool(env, "search", "--name", "^VelLox Client$").split(),
                          key=lambda window: window_area(env, window))

        def connected():
            if xdotool(env, "search", "--name", "^Contents$"):
                return True
            active = xdotool(env, "getactivewindow")
            if active and active != main_window:
                xdotool(env, "key", "--window", active, "Return")
            return False

        if not wait_for(connected, STEP_LIMIT, "title"):
            fail("the window title did not become \"Contents\"", client_log)
        with open(requests_log) as log:
            seen = log.read()
        if "PROPFIND /Contents/" not in seen:
            fail("the emulator saw no PROPFIND of /Contents/:\n" + seen[-2000:], client_log)

        window = xdotool(env, "search", "--name", "^Contents$").split()[0]
        xdotool(env, "windowactivate", "--sync", window)
        xdotool(env, "key", "--window", window, "ctrl+q")
        try:
            status = app.wait(QUIT_LIMIT)
        except subprocess.TimeoutExpired:
            fail("Ctrl+Q did not end the client within %d s" % QUIT_LIMIT, client_log)
        if status != 0:
            fail("the client exited with status %d" % status, client_log)
        with open(requests_log) as log:
            seen = log.read()
        if "LOGOUT" not in seen:
            fail("the emulator received no LOGOUT", client_log)
        tabs = [os.path.join(root, name) for root, _, names in os.walk(env["XDG_DATA_HOME"]) for name in names
                if name == "tabs.xml"]
        if not tabs:
            fail("no tabs.xml was written", client_log)
        with open(client_log, errors="replace") as log:
            output = log.read()
        for marker in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"):
            if marker in output:
                fail("sanitizer report: " + marker, client_log)
        print("end_to_end: logged in, saw Contents, quit with status 0, LOGOUT sent, tabs saved")
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
