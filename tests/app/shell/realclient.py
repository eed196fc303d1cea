"""The real client on a private Xvfb with openbox, driven by xdotool as a person would.

A road script makes a `Session` (emulator with a copy of the sample repository, Xvfb, openbox, a profile
of its own, the client), logs in, acts with real keys and mouse, and asserts on what a person would see:
the client's window inspection (VELLOX_INSPECT: the visible windows, their texts, buttons, rows and
menus, as JSON) and the emulator's request log and repository.

    with Session(sys.argv) as s:
        s.login()
        s.click_row("Alice")
        ...

argv: ROAD CLIENT_EXECUTABLE EMULATOR_SCRIPT SAMPLE_FOLDER. VELLOX_ROAD_MEMCHECK=1 (or `memcheck=True`)
runs the client under valgrind memcheck; any invalid access fails the road. `wrapper` (a command prefix, e.g.
["heaptrack", "-o", FILE]) runs the client under another tool.
"""
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

STEP_LIMIT = 60
QUIT_LIMIT = 40
SANITIZER_MARKERS = ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer")
HERE = os.path.dirname(os.path.abspath(__file__))


class RoadFailure(Exception):
    pass


def wait_for(condition, limit=STEP_LIMIT, interval=0.1):
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def wait_still(read, place, limit=STEP_LIMIT, interval=0.3):
    """What `read` returns once it is there and its `place` is the same in two looks in a row (a window the
    window manager is still placing, rows a listing is still redrawing); None when that never happens."""
    last = [None]

    def still():
        value = read()
        where = place(value) if value else None
        if where is None or where != last[0]:
            last[0] = where
            return None
        return value
    return wait_for(still, limit, interval)


def start_xvfb(work, processes, screen="1280x1024x24"):
    """A private Xvfb; returns its display once a client can connect. Xvfb picks a free display itself
    (-displayfd); a server that reports one and still refuses clients is replaced."""
    for attempt in range(3):
        xvfb_log = os.path.join(work, "xvfb-%d.log" % attempt)
        read_end, write_end = os.pipe()
        with open(xvfb_log, "w") as log:
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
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
        if display and wait_for(lambda: run_xdotool(env, "getdisplaygeometry"), 10):
            return display
        sys.stderr.write("realclient: Xvfb display :%s refused clients; starting another\n" % display)
        xvfb.kill()
        xvfb.wait()
    raise RoadFailure("Xvfb did not start")


def run_xdotool(env, *args):
    result = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else ""


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window_request(display_name, window):
    """Asks the window manager of the display to close the window, as a click on its frame's close box."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(_XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(display_name.encode())
    if not display:
        raise RoadFailure("cannot open the display %s" % display_name)
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0)
        event.xclient.format = 32
        event.xclient.data[1] = 2  # from a pager or the user's own action
        substructure = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
        xlib.XSendEvent(display, xlib.XDefaultRootWindow(display), 0, substructure, ctypes.byref(event))
        xlib.XFlush(display)
    finally:
        xlib.XCloseDisplay(display)


def center(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


class Session:
    """One emulator, one display, one client profile; the client can be started more than once."""

    def __init__(self, argv, memcheck=None, screen="1280x1024x24", login="alice", users=None, demo=False,
                 wrapper=None, dark_theme=False, files=None):
        for tool in ("Xvfb", "openbox", "xdotool", "xprop"):
            if not shutil.which(tool):
                raise SystemExit(tool + " is missing (scripts/install-deps installs it)")
        self.road = os.path.basename(argv[0])
        self.client, self.emulator, self.sample = argv[1:4]
        self.memcheck = memcheck if memcheck is not None else os.environ.get("VELLOX_ROAD_MEMCHECK") == "1"
        self.screen = screen
        self.login_name = login
        self.users = users
        # The demo's layer too (sample/demo: masters, import profiles, alice's values, 2,000 documents), or,
        # given a folder, that layer (a generated.json there makes large folders).
        self.demo = demo
        self.wrapper = list(wrapper or [])
        self.dark_theme = dark_theme
        # Documents put into the repository's tree before the server starts ({path: text}): the server takes
        # each in as a checked-in document of one version.
        self.files = dict(files or {})
        self.work = tempfile.mkdtemp(prefix="vellox-road-")
        self.processes = []
        self.app = None
        self.runs = 0
        self.client_log = None
        # What the road did and what the window manager made active, with the seconds since the client
        # started: a failed road prints the last of them.
        self.events = []
        self.started = time.monotonic()

    # --- set-up and tear-down ------------------------------------------------------------------

    def __enter__(self):
        try:
            self._start_emulator()
            self.display = start_xvfb(self.work, self.processes, self.screen)
            self.env = dict(os.environ, DISPLAY=":" + self.display, QT_QPA_PLATFORM="xcb")
            self.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            # openbox takes over the screen a moment after it starts.
            wait_for(lambda: "openbox" in run_xdotool(self.env, "getwindowname",
                                                       run_xdotool(self.env, "search", "--maxdepth", "1",
                                                                   "--class", "openbox") or "0"), 3)
            time.sleep(0.5)
            self._spy_on_active_window()
            self._make_profile()
        except BaseException:
            self._stop_all()
            raise
        return self

    def __exit__(self, kind, value, trace):
        diagnosis = ""
        try:
            if kind is None and self.app is not None and self.app.poll() is None:
                self.quit()
        except RoadFailure as failure:
            kind, value = RoadFailure, failure
        finally:
            try:
                if kind is RoadFailure:
                    diagnosis = self.diagnosis()
            finally:
                self._stop_all()
        if kind is RoadFailure:
            print("%s: %s" % (self.road, value), file=sys.stderr)
            sys.stderr.write(diagnosis)
            if self.client_log and os.path.exists(self.client_log):
                with open(self.client_log, errors="replace") as log:
                    sys.stderr.write(log.read()[-8000:])
            # The client's own log says what it did with the last keys and clicks.
            own_log = self.own_log()
            if os.path.exists(own_log):
                with open(own_log, errors="replace") as log:
                    sys.stderr.write("--- VelLoxClient.log (end) ---\n" + log.read()[-6000:])
            keep = os.environ.get("VELLOX_ROAD_KEEP")
            if keep:
                # Sockets (the instance lock's) cannot be copied and say nothing afterwards.
                shutil.copytree(self.work, os.path.join(keep, self.road), dirs_exist_ok=True,
                                ignore=lambda folder, names: [name for name in names if stat.S_ISSOCK(
                                    os.lstat(os.path.join(folder, name)).st_mode)])
            shutil.rmtree(self.work, ignore_errors=True)
            sys.exit(1)
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    def diagnosis(self):
        """What a failed road leaves to read: the server's last requests, when the client's windows last
        changed and, while the client runs, where each of its threads stands."""
        parts = ["--- the emulator's last requests ---"]
        parts += [" ".join(entry) for entry in self.requests()[-15:]]
        if os.path.exists(self.inspect_file):
            parts.append("--- the client's windows last changed %.1f s ago ---"
                         % (time.time() - os.path.getmtime(self.inspect_file)))
            try:
                with open(self.inspect_file) as inspection:
                    parts.append("--- the client's last windows shown, hidden and given the keys ---")
                    parts += json.load(inspection).get("keys", [])
            except (OSError, ValueError):
                pass
        parts.append("--- what the road did and what the window manager made active ---")
        parts += self.events[-40:]
        if self.app is not None and self.app.poll() is None:
            parts.append("--- the window with the keys: %s ---" % self.xdotool("getwindowfocus"))
        if self.app is not None and self.app.poll() is None:
            # Kept with the work folder (VELLOX_ROAD_KEEP) or beside the road's other pictures.
            try:
                self.screenshot("failed")
            except RoadFailure:
                pass
        if self.app is not None and self.app.poll() is None and shutil.which("gdb"):
            try:
                stacks = subprocess.run(
                    ["gdb", "-p", str(self.app.pid), "-batch", "-nx", "-ex", "set pagination off",
                     "-ex", "thread apply all bt 25"],
                    capture_output=True, text=True, errors="replace", timeout=120).stdout
                parts.append("--- the client's threads ---")
                parts += [line[:220] for line in stacks.splitlines() if re.match(r"^(Thread |#\d)", line)]
            except (OSError, subprocess.TimeoutExpired) as failure:
                parts.append("--- no stacks of the client's threads: %s ---" % failure)
        return "\n".join(parts) + "\n"

    def own_log(self):
        return os.path.join(self.env.get("XDG_STATE_HOME", ""), "VelLox", "VelLoxClient.log")

    def log_lines(self, pattern, most=5):
        """The client's last log lines that match."""
        try:
            with open(self.own_log(), errors="replace") as log:
                return [line.strip() for line in log if re.search(pattern, line)][-most:]
        except OSError:
            return []

    def note(self, what):
        self.events.append("%.3f s: %s" % (time.monotonic() - self.started, what))

    def _spy_on_active_window(self):
        spy = subprocess.Popen(["xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(spy)

        def read():
            for line in spy.stdout:
                self.note("window manager: " + line.strip())
        threading.Thread(target=read, daemon=True).start()

    def _stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def _start_emulator(self):
        self.repository = os.path.join(self.work, "repository")
        shutil.copytree(os.path.join(self.sample, "repository"), self.repository)
        for path, text in self.files.items():
            with open(self.tree_path(path), "w") as document:
                document.write(text)
        users = os.path.join(self.work, "users.json")
        shutil.copy(self.users or os.path.join(self.sample, "users.json"), users)
        self.requests_log = os.path.join(self.work, "requests.log")
        self._run_emulator("0")
        self.base = "http://127.0.0.1:%s/" % self.port

    def _run_emulator(self, port):
        port_file = os.path.join(self.work, "port")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.emulator_process = subprocess.Popen(
            [sys.executable, self.emulator, "--repo", self.repository, "--users",
             os.path.join(self.work, "users.json"), "--port", port, "--port-file", port_file,
             "--log", self.requests_log, "--quiet"]
            + (["--demo", self.demo if isinstance(self.demo, str) else os.path.join(self.sample, "demo")]
               if self.demo else []))
        self.processes.append(self.emulator_process)
        if not wait_for(lambda: os.path.exists(port_file) and open(port_file).read().strip(), 30):
            raise RoadFailure("the emulator did not start")
        self.port = open(port_file).read().strip()

    def stop_server(self):
        """The server goes away at once, in the middle of whatever it was doing."""
        self.emulator_process.kill()
        self.emulator_process.wait()

    def start_server_again(self):
        """The server comes back on the same port with the repository as it was left."""
        self._run_emulator(self.port)

    def _make_profile(self):
        profile = os.path.join(self.work, "profile")
        folders = {"HOME": "home", "XDG_CONFIG_HOME": "config", "XDG_DATA_HOME": "data",
                   "XDG_CACHE_HOME": "cache", "XDG_STATE_HOME": "state", "XDG_RUNTIME_DIR": "runtime"}
        for variable, name in folders.items():
            path = os.path.join(profile, name)
            os.makedirs(path, mode=0o700, exist_ok=True)
            self.env[variable] = path
        self.home = self.env["HOME"]
        settings = os.path.join(self.env["XDG_DATA_HOME"], "VelLox", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "client.cfg"), "w") as config:
            config.write('<?xml version="1.0" encoding="UTF-8"?>\n<clientConfig><server><url>%s</url>'
                         '<connectionName>VelLox demo</connectionName><authType>internal</authType>'
                         '<userName>%s</userName><lastLogin>0</lastLogin></server></clientConfig>\n'
                         % (self.base, self.login_name))
        os.makedirs(os.path.join(self.env["XDG_CONFIG_HOME"], "VelLox"))
        # A document the client opens goes to a viewer that does nothing: the system's default for text may
        # be a terminal editor, which would take over the terminal the road runs in, and an office program
        # opening a spreadsheet would take the focus and cover the window.
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "road-viewer.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Road viewer\nExec=true %f\n"
                        "MimeType=text/plain;text/csv;application/octet-stream;\n")
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as defaults:
            defaults.write("[Default Applications]\ntext/plain=road-viewer.desktop\n"
                           "text/csv=road-viewer.desktop\napplication/octet-stream=road-viewer.desktop\n")
        self.preferences("ActionOnStartup=1\nStartupConnection=VelLox demo\nAutoReconnnect=false\n")
        if self.dark_theme:
            # A desktop theme as a person may have set it: a dark palette, and qt6ct's keyboard scheme, which
            # binds no key to Quit or Preferences.
            qt6ct = os.path.join(self.env["XDG_CONFIG_HOME"], "qt6ct")
            os.makedirs(qt6ct)
            with open(os.path.join(qt6ct, "qt6ct.conf"), "w") as conf:
                conf.write("[Appearance]\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                           "custom_palette=true\nstyle=Fusion\n")
            self.env["QT_QPA_PLATFORMTHEME"] = "qt6ct"
        self.env["ASAN_OPTIONS"] = self.env.get("ASAN_OPTIONS", "") + ":detect_leaks=0:halt_on_error=1"
        self.inspect_file = os.path.join(self.work, "inspect.json")
        self.env["VELLOX_INSPECT"] = self.inspect_file
        if self.memcheck:
            # Code compiled at run time (the regular-expression JIT, the software renderer's shaders) has no
            # object memcheck could name, and its reads of uninitialised padding are not the client's.
            self.env["QT_ENABLE_REGEXP_JIT"] = "0"
            self.env["GALLIUM_DRIVER"] = "softpipe"

    def preferences(self, lines):
        """Adds lines to the [General] group of the client's preferences (before it starts)."""
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "VelLox", "VelLoxClient.conf")
        text = open(path).read() if os.path.exists(path) else "[General]\n"
        with open(path, "w") as conf:
            conf.write(text + lines)

    # --- the client ----------------------------------------------------------------------------

    def start(self):
        """Starts the client and waits for its window."""
        self.runs += 1
        self.client_log = os.path.join(self.work, "client-%d.log" % self.runs)
        if os.path.exists(self.inspect_file):
            os.remove(self.inspect_file)
        command = self.wrapper + [self.client]
        if self.memcheck:
            self.memcheck_log = os.path.join(self.work, "memcheck-%d.log" % self.runs)
            command = ["valgrind", "--tool=memcheck", "--error-exitcode=97", "--leak-check=no",
                       "--track-origins=no", "--num-callers=30", "--gen-suppressions=all",
                       "--suppressions=" + os.path.join(HERE, "memcheck.supp"),
                       "--log-file=" + self.memcheck_log] + command
        with open(self.client_log, "w") as log:
            self.started = time.monotonic()
            self.app = subprocess.Popen(command, env=self.env, stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(self.app)
        limit = STEP_LIMIT * (4 if self.memcheck else 1)
        if not wait_for(lambda: self.window(r"^VelLox Client$|^Contents$"), limit):
            raise RoadFailure("the main window did not appear")

    def login(self, password=None, title=r"^Contents$"):
        """Starts the client if needed, types the password into the login sheet and answers the
        welcome message; returns once the window title matches `title` (the folder the window opens on)."""
        if self.app is None or self.app.poll() is not None:
            self.start()
        slow = 4 if self.memcheck else 1
        # The login sheet of the saved server opens with its password field focused.
        if not wait_for(lambda: (self.inspect().get("focus") or {}).get("name") == "passwordField",
                        STEP_LIMIT * slow):
            raise RoadFailure("the login sheet's password field never had the focus; windows: %s"
                              % self.summary())
        time.sleep(0.3)
        self.type(password if password is not None else self.login_name)
        self.key("Return")

        def connected():
            if self.window(title):
                return True
            # The welcome message comes as an alert; Return answers it.
            for window in self.windows():
                if window["modal"] and window["active"]:
                    self.key("Return")
                    time.sleep(0.3)
            return False

        if not wait_for(connected, STEP_LIMIT * slow, 0.5):
            raise RoadFailure("the window title did not become %r" % title)

    def quit(self, limit=QUIT_LIMIT):
        """Ctrl+Q on the main window; the client must end with status 0 within the limit."""
        self.key("ctrl+q", window=self.main_window())
        return self.wait_exit(limit)

    def wait_exit(self, limit=QUIT_LIMIT):
        try:
            status = self.app.wait(limit * (4 if self.memcheck else 1))
        except subprocess.TimeoutExpired:
            raise RoadFailure("the client did not end within %d s" % limit)
        self.check_reports()
        if status != 0:
            raise RoadFailure("the client exited with status %d" % status)
        return status

    def check_reports(self):
        with open(self.client_log, errors="replace") as log:
            output = log.read()
        for marker in SANITIZER_MARKERS:
            if marker in output:
                raise RoadFailure("sanitizer report: " + marker)
        if self.memcheck and os.path.exists(self.memcheck_log):
            with open(self.memcheck_log, errors="replace") as log:
                report = log.read()
            errors = re.search(r"ERROR SUMMARY: (\d+) errors", report)
            if (errors and int(errors.group(1)) > 0) or "Invalid " in report:
                sys.stderr.write(report[-20000:])
                raise RoadFailure("memcheck found invalid accesses")

    def pid(self):
        """The client's process: the one started, or under a wrapper the descendant running the executable."""
        name = os.path.basename(self.client)[:15]
        pending = [self.app.pid]
        while pending:
            pid = pending.pop()
            try:
                with open("/proc/%d/comm" % pid) as comm:
                    if comm.read().strip() == name:
                        return pid
                with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
                    pending.extend(int(child) for child in children.read().split())
            except OSError:
                continue
        return self.app.pid

    def alive(self):
        return self.app is not None and self.app.poll() is None

    # --- what a person sees --------------------------------------------------------------------

    def inspect(self):
        """The client's latest window inspection (retries a half-visible file)."""
        for _ in range(20):
            try:
                with open(self.inspect_file) as data:
                    return json.load(data)
            except (OSError, ValueError):
                if self.app is not None and self.app.poll() is not None:
                    raise RoadFailure("the client ended (status %s)" % self.app.returncode)
                time.sleep(0.1)
        return {"windows": []}

    def windows(self):
        return self.inspect().get("windows", [])

    def window(self, title):
        """The first visible window whose title matches the pattern, or None."""
        for window in self.windows():
            if re.search(title, window["title"]):
                return window
        return None

    def widgets(self, window=None):
        for each in ([window] if window else self.windows()):
            for widget in each.get("widgets", []):
                yield each, widget

    def find_text(self, pattern, kind=None):
        """The first visible widget (label, button, field) whose text matches, with its window."""
        for window, widget in self.widgets():
            if kind and not re.search(kind, widget["class"]):
                continue
            if "text" in widget and re.search(pattern, widget["text"] or ""):
                return window, widget
        return None

    def wait_text(self, pattern, kind=None, limit=STEP_LIMIT):
        found = wait_for(lambda: self.find_text(pattern, kind), limit)
        if not found:
            raise RoadFailure("no visible text matching %r; windows: %s" % (pattern, self.summary()))
        return found

    def wait_gone(self, pattern, limit=STEP_LIMIT):
        if not wait_for(lambda: not self.find_text(pattern), limit):
            raise RoadFailure("the text %r did not go away" % pattern)

    def wait_window(self, title, limit=STEP_LIMIT):
        window = wait_for(lambda: self.window(title), limit)
        if not window:
            raise RoadFailure("no window titled %r; windows: %s" % (title, self.summary()))
        return window

    def settled_window(self, title=None, text=None, limit=STEP_LIMIT):
        """The window titled `title` (or showing a text matching `text`) once it is active and has held its
        place for two looks in a row: the window manager has placed it and given it the keys, so a click
        lands where a person would aim."""
        def front():
            if text:
                # The main window's list also holds the texts of the dialogs it parents, and so does a dialog's
                # list those of an alert over it: the dialog itself, the one in front where there are several.
                showing = [each for each, widget in self.widgets()
                           if re.search(text, widget.get("text") or "") and each.get("name") != "mainWindow"]
                window = next((each for each in showing if each.get("active")), showing[0] if showing else None)
            else:
                window = self.window(title)
            return window if window and window.get("active") else None
        window = wait_still(front, lambda window: (window["rect"], window.get("frame")), limit)
        if not window:
            state = self.inspect()
            self.screenshot("unsettled")
            raise RoadFailure("the window %r never settled in front: windows %s; the keys are with %s" %
                              (title or text, self.summary(), state.get("activeWindow")))
        return window

    def row(self, text, view=None):
        """A visible row of an item view whose text matches: (window, view, row)."""
        for window, widget in self.widgets():
            if "rows" not in widget or (view and not re.search(view, widget["name"] + widget["class"])):
                continue
            for row in widget["rows"]:
                if re.search(text, row["text"]):
                    return window, widget, row
        return None

    def wait_row(self, text, view=None, limit=STEP_LIMIT):
        found = wait_for(lambda: self.row(text, view), limit)
        if not found:
            raise RoadFailure("no visible row matching %r" % text)
        return found

    def action(self, path):
        """A main-window menu item by its texts, e.g. ("Document", "Check In..."): its JSON."""
        for window in self.windows():
            items = window.get("menus")
            if not items:
                continue
            for step in path:
                match = [item for item in items if item["text"].replace("&", "") == step]
                if not match:
                    return None
                found = match[0]
                items = found.get("menu", [])
            return found
        return None

    def summary(self):
        parts = []
        for window in self.windows():
            texts = [w.get("text", "") for w in window.get("widgets", []) if w.get("text")]
            parts.append("%r %s %s" % (window["title"], window["class"], texts[:12]))
        return "; ".join(parts)

    def screenshot(self, name):
        path = os.path.join(os.environ.get("VELLOX_ROAD_SHOTS", self.work), "%s-%s.png" % (self.road, name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # The client grabs its screen when asked through the inspection file.
        with open(self.inspect_file + ".shot", "w") as request:
            request.write(path)
        wait_for(lambda: not os.path.exists(self.inspect_file + ".shot"), 10)
        return path

    # --- keys and mouse ------------------------------------------------------------------------

    def xdotool(self, *args):
        if args and args[0] in ("key", "type", "click", "mousemove", "mousedown", "mouseup", "windowactivate"):
            self.note("road: xdotool " + " ".join(args))
        return run_xdotool(self.env, *args)

    def main_window(self):
        # A busy client may be between unmapping a menu and mapping a dialog: its windows are waited for.
        ids = wait_for(lambda: self.xdotool("search", "--pid", str(self.pid()), "--onlyvisible", "--name",
                                            ".").split(), 10)
        if not ids:
            raise RoadFailure("the client shows no window (%s)" % ("running" if self.alive() else "ended"))
        # The one the client calls its main window; else the largest (on a small screen another window,
        # a report say, can be as large as the main window).
        for window in self.windows():
            if window.get("name") == "mainWindow" and window.get("id") in ids:
                return window["id"]
        largest, area = None, -1
        for window in ids:
            geometry = self.xdotool("getwindowgeometry", window)
            found = re.search(r"Geometry: (\d+)x(\d+)", geometry)
            if found and int(found.group(1)) * int(found.group(2)) > area:
                largest, area = window, int(found.group(1)) * int(found.group(2))
        return largest

    def key(self, *keys, window=None):
        if window:
            self.xdotool("windowactivate", "--sync", window)
        self.xdotool("key", "--delay", "60", *keys)

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)

    def close_box(self, window=None):
        """The close box of a window's frame: the window manager is asked to close it (_NET_CLOSE_WINDOW),
        and openbox sends the window the request its frame's button sends."""
        window = int(window or self.main_window())
        self.note("road: close box of window %d" % window)
        close_window_request(self.env["DISPLAY"], window)

    def scale(self):
        """The screen's pixels per point: the inspection's places are in points, xdotool works in pixels."""
        return self.inspect().get("scale", 1) or 1

    def pixels(self, x, y, scale=None):
        """The screen's pixel at a point of the inspection, for xdotool."""
        scale = scale or self.scale()
        return str(int(round(x * scale))), str(int(round(y * scale)))

    def click_at(self, x, y, button=1, double=False):
        self.xdotool("mousemove", "--sync", *self.pixels(x, y))
        time.sleep(0.15)
        self.xdotool("click", "--repeat", "2" if double else "1", "--delay", "80", str(button))

    def click(self, rect, button=1, double=False):
        x, y = center(rect)
        self.click_at(x, y, button, double)

    def popup_entry(self, text):
        """The visible entry of an open pop-up menu with that text, with its rect, or None."""
        for window in self.windows():
            for entry in window.get("actions", []):
                if entry["text"].replace("&", "") == text and "rect" in entry:
                    return entry
        return None

    def click_text(self, pattern, kind=None, button=1):
        _, widget = self.wait_text(pattern, kind)
        self.click(widget["rect"], button)

    def click_row(self, text, view=None, button=1, double=False):
        _, _, row = self.wait_row(text, view)
        self.click(row["rect"], button, double)

    def open_folder(self, name):
        """Return on the folder `name` of the content list; returns once the window shows it."""
        self.click_row("^" + re.escape(name) + "$", view="ContentOutlineView")
        self.key("Return")
        self.wait_window("^" + re.escape(name) + "$")

    def drag(self, source, target, hold=0.6):
        """A mouse drag from one point to another in small steps, as a hand does."""
        (x0, y0), (x1, y1) = source, target
        scale = self.scale()
        self.xdotool("mousemove", "--sync", *self.pixels(x0, y0, scale))
        time.sleep(0.2)
        self.xdotool("mousedown", "1")
        for step in range(1, 13):
            x = x0 + (x1 - x0) * step // 12
            y = y0 + (y1 - y0) * step // 12
            self.xdotool("mousemove", *self.pixels(x, y, scale))
            time.sleep(0.05)
        self.xdotool("mousemove", "--sync", *self.pixels(x1, y1, scale))
        time.sleep(hold)
        self.xdotool("mouseup", "1")

    def choose_menu(self, *path):
        """Chooses a main-window menu item with the mouse, e.g. choose_menu("Document", "Check In...")."""
        # A menu chosen from just before may still be on the screen on a busy machine: a click on its title
        # then closes it instead of opening it. One that stays is put away with Escape, as a person would.
        def no_menu():
            return not any(w["class"].endswith("Menu") for w in self.windows())
        if not wait_for(no_menu, 10):
            self.key("Escape")
            if not wait_for(no_menu, 10):
                raise RoadFailure("a menu stays open: %s" % self.summary())
        self.xdotool("windowactivate", "--sync", self.main_window())
        bar = None
        for _, widget in self.widgets():
            if "items" in widget:
                bar = widget
                break
        if not bar:
            raise RoadFailure("no menu bar on screen")
        titles = [item for item in bar["items"] if item["text"].replace("&", "") == path[0]]
        if not titles:
            raise RoadFailure("no menu %r" % path[0])
        self.click(titles[0]["rect"])
        for step in path[1:]:
            def item():
                for window in self.windows():
                    for entry in window.get("actions", []):
                        if entry["text"].replace("&", "") == step and "rect" in entry:
                            return entry
                return None
            # A client busy taking in the last run (a sanitizer build on a loaded machine) opens it late.
            entry = wait_for(item, STEP_LIMIT)
            if not entry:
                raise RoadFailure("no menu item %r; on the screen: %s" % (step, self.summary()))
            if not entry["enabled"]:
                self.key("Escape", "Escape", "Escape")
                raise RoadFailure("the menu item %r is disabled" % step)
            self.click(entry["rect"])

    # --- the server ----------------------------------------------------------------------------

    def control(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + "_emulator/" + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            text = answer.read()
        return json.loads(text) if text else None

    def answering_alerts(self, condition, told=None):
        """The condition, with each message box met meanwhile answered with Return (the reconnection waits
        while one is open), as a person does; the texts of those answered go to `told`."""
        def check():
            value = condition()
            if value:
                return value
            for window in self.windows():
                if window.get("class", "").endswith("MessageBox") and window.get("active"):
                    texts = [w.get("text") for w in window.get("widgets", [])]
                    self.note("road: answers %s" % texts)
                    if told is not None:
                        told.append(texts)
                    self.key("Return")
            return None
        return check

    def fault(self, **fault):
        return self.control("POST", "faults", fault)

    def requests(self):
        """The emulator's request log as (status, method, target) lines."""
        if not os.path.exists(self.requests_log):
            return []
        with open(self.requests_log, "rb") as log:
            data = log.read()
        # A request still being logged may end the log in the middle of its first line.
        data = data[:data.rfind(b"\n") + 1]
        return [tuple(line.split(" ", 3)[1:4]) for line in data.decode("utf-8", "replace").splitlines()
                if line.startswith("REQUEST ")]

    def state(self):
        self.control("POST", "save")
        with open(os.path.join(self.repository, "state.json")) as data:
            return json.load(data)

    def tree_path(self, path):
        return os.path.join(self.repository, "tree", path.strip("/"))
