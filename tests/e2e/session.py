"""One run of the real program as a user meets it: its own X display with a window manager, a
session bus with the accessibility bus, the service simulator on a free port, and the program in a
fresh home and a run directory of its own. Everything started here is ended here, by process id.

The program is driven with real input events (xdotool); what it shows is read from the screen
(ImageMagick) and through the accessibility bus (the widgets' roles, names, texts and places)."""

import base64
import hashlib
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import urllib.request

IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"
COMPARE = "/usr/bin/compare"

PROGRAM_NAME = "岚影迷"
CONFIG_FILE = "岚影迷_配置.ini"
NEWLY_AIRED_FILE = "岚影迷_最新集数.txt"
PAGE_FILE = "岚影目录.htm"


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(condition, timeout, step=0.1, what="condition"):
    """Polls `condition` until it answers something true; answers that, or raises after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(step)


def reporter(path):
    """A function that prints a line and, with a path, appends it to that file as well."""
    report = open(path, "w") if path else None

    def out(line):
        print(line, flush=True)
        if report:
            report.write(line + "\n")
            report.flush()

    return out


def file_digest(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def children_of(pid):
    """Process ids whose parent is `pid` (from /proc)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid:
                found.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return found


def descendants_of(pid):
    result = []
    for child in children_of(pid):
        result.append(child)
        result.extend(descendants_of(child))
    return result


def end_process(process, grace=5.0):
    """Ends one process started here (and what it started), by id: TERM, then KILL."""
    if process is None or process.poll() is not None:
        return
    family = descendants_of(process.pid)
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    for pid in family:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class Session:
    """Display, window manager, buses, simulator and program for one run."""

    def __init__(self, bin_dir, work_dir, shots_dir=None, sim_args=(), name="walk"):
        self.bin_dir = os.path.abspath(bin_dir)
        self.work = tempfile.mkdtemp(prefix=f"e2e-{name}-", dir=os.path.abspath(work_dir))
        self.shots_dir = shots_dir
        self.sim_args = list(sim_args)
        self.home = os.path.join(self.work, "home")
        self.documents = os.path.join(self.home, "Documents")
        self.run_dir = os.path.join(self.work, "run")
        self.request_log = os.path.join(self.work, "requests.log")
        self.stall_log = os.path.join(self.work, "stalls.log")
        self.program_log = os.path.join(self.work, "program.log")
        self.processes = {}
        self.display = None
        self.bus = None
        self.sim_port = None
        self.debug_port = free_port()
        self.program = None
        self.desktop = None
        self.step_times = []  # (step name, wall-clock ms at its start)

    # ----- setting up and ending

    def __enter__(self):
        try:
            self._start_display()
            self._start_bus()
            self._start_simulator()
            self._prepare_home_and_run_dir()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self, keep_work=False):
        end_process(self.program)
        for key in ("simulator", "bus", "openbox", "xvfb"):
            end_process(self.processes.get(key))
        # E2E_KEEP=1 keeps the run's folder (home, run directory, request and stall logs) to look at.
        if not keep_work and not os.environ.get("E2E_KEEP"):
            shutil.rmtree(self.work, ignore_errors=True)

    def env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "XDG_", "LYM_"))}
        env.update(
            DISPLAY=self.display,
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
            XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
            XDG_RUNTIME_DIR=os.path.join(self.work, "runtime"),
            QT_QPA_PLATFORM="xcb",
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
            LYM_DEMO_SIM_PORT=str(self.sim_port),
            LYM_STALL_LOG=self.stall_log,
        )
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        # The web engine's debugging port, on loopback: what a page that never draws was doing can
        # be asked of the page itself.
        env["QTWEBENGINE_REMOTE_DEBUGGING"] = f"127.0.0.1:{self.debug_port}"
        return env

    def _start_display(self):
        read_end, write_end = os.pipe()
        self.processes["xvfb"] = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        check(number.isdigit(), "Xvfb did not report its display")
        self.display = ":" + number
        env = dict(os.environ, DISPLAY=self.display)
        self.processes["openbox"] = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                                     stderr=subprocess.DEVNULL)
        # The window manager is up once it names itself on the root window.
        wait_until(lambda: subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                          capture_output=True, text=True).stdout.count("window id") > 0,
                   15, what="the window manager")

    def _start_bus(self):
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               env=dict(os.environ, DISPLAY=self.display))
        self.processes["bus"] = bus
        self.bus = bus.stdout.readline().strip()
        check(self.bus.startswith("unix:"), "the session bus did not start")

    def _start_simulator(self):
        os.makedirs(os.path.join(self.work, "sim-runtime"), mode=0o700)
        sim = subprocess.Popen([os.path.join(self.bin_dir, "service-sim"), "--port", "0", "--request-log",
                                self.request_log] + self.sim_args,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               env=dict(os.environ, QT_QPA_PLATFORM="offscreen",
                                        XDG_RUNTIME_DIR=os.path.join(self.work, "sim-runtime")))
        self.processes["simulator"] = sim
        line = sim.stdout.readline()
        check("127.0.0.1:" in line, f"the simulator did not start: {line!r}")
        self.sim_port = int(line.split("127.0.0.1:")[1].split()[0])

    def _prepare_home_and_run_dir(self):
        os.makedirs(self.documents)
        os.makedirs(os.path.join(self.work, "runtime"), mode=0o700)
        # The program, its browser module and the flash emulator in a run directory of their own: the
        # page file, a restart script or an update land there, not in the build. The program file is
        # copied (an update may replace it); the rest is linked.
        os.makedirs(self.run_dir)
        shutil.copy2(os.path.join(self.bin_dir, PROGRAM_NAME), self.run_dir)
        for name in os.listdir(self.bin_dir):
            source = os.path.join(self.bin_dir, name)
            if name == "lanyingmi_browser.so" or name == "ruffle":
                shutil.copytree(source, os.path.join(self.run_dir, name), copy_function=os.link) \
                    if os.path.isdir(source) else os.link(source, os.path.join(self.run_dir, name))

    def start_program(self):
        self.program_output = open(self.program_log, "ab")
        self.program = subprocess.Popen([os.path.join(self.run_dir, PROGRAM_NAME)], cwd=self.run_dir, env=self.env(),
                                        stdout=self.program_output, stderr=subprocess.STDOUT)
        self.processes["program"] = self.program
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        os.environ["DISPLAY"] = self.display
        self.main_window = wait_until(lambda: self.window_id(f"^{PROGRAM_NAME}$"), 60, 0.2, "the main window")
        self.desktop = Desktop(self)
        return self.program

    def describe_stuck_page(self):
        """What a page that never draws was waiting for: the player files asked for, and the
        program's threads that were in the browser module's loads or the transfer library."""
        for r in self.requests_to("player.lanyingmi.net") + self.requests_to("www.iqiyi.com"):
            print(f"e2e: player request {r}", flush=True)
        if not self.program_alive():
            return
        try:
            print("e2e: player page " + page_state(self.debug_port), flush=True)
        except (OSError, ValueError, KeyError) as e:
            print(f"e2e: the player page could not be asked: {e!r}", flush=True)
        result = subprocess.run(["gdb", "-batch", "-p", str(self.program.pid), "-ex", "thread apply all bt 16"],
                                capture_output=True, text=True, timeout=180)
        for thread in result.stdout.split("\nThread ")[1:]:
            if any(word in thread for word in ("BrowserModule", "LoadBody", "curl", "pagefetch", "PlayerScheme")):
                print("e2e: program thread " + thread.strip(), flush=True)

    def program_alive(self):
        return self.program is not None and self.program.poll() is None

    def wait_program_end(self, timeout=30):
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout} s")

    # ----- the screen and the windows

    def x(self, *args, check_result=True):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env(), capture_output=True,
                                text=True, timeout=30)
        if check_result and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(map(str, args))} failed: {result.stderr.strip()}")
        return result.stdout.strip()

    def window_id(self, pattern):
        """The visible window whose name matches `pattern` (a regular expression), or None."""
        out = self.x("search", "--onlyvisible", "--name", pattern, check_result=False)
        ids = [line for line in out.splitlines() if line.strip()]
        return ids[-1] if ids else None

    def window_names(self):
        out = self.x("search", "--onlyvisible", "--name", ".", check_result=False)
        names = []
        for wid in out.splitlines():
            name = self.x("getwindowname", wid, check_result=False)
            if name:
                names.append(name)
        return names

    def click(self, point, button=1):
        x, y = point
        self.x("mousemove", "--sync", int(x), int(y))
        time.sleep(0.05)
        self.x("click", button)

    def move(self, point):
        self.x("mousemove", "--sync", int(point[0]), int(point[1]))

    def type_text(self, text):
        self.x("type", "--delay", 60, text)

    def key(self, *keys):
        self.x("key", *keys)

    def close_window(self, wid):
        """Closes a window as a user does: activates it and presses Alt+F4."""
        self.x("windowactivate", "--sync", wid, check_result=False)
        time.sleep(0.3)
        self.x("key", "alt+F4")

    def shot(self, step):
        if not self.shots_dir:
            return None
        os.makedirs(self.shots_dir, exist_ok=True)
        path = os.path.join(self.shots_dir, f"{step}.png")
        subprocess.run([IMPORT, "-display", self.display, "-window", "root", path], check=True, timeout=60,
                       env=self.env(), capture_output=True)
        return path

    def grab(self, name):
        """A screenshot into the session's own folder, for pixel checks."""
        path = os.path.join(self.work, f"{name}.png")
        subprocess.run([IMPORT, "-display", self.display, "-window", "root", path], check=True, timeout=60,
                       env=self.env(), capture_output=True)
        return path

    # ----- what the simulator and the program recorded

    def requests(self):
        if not os.path.exists(self.request_log):
            return []
        with open(self.request_log) as f:
            return [json.loads(line) for line in f if line.strip()]

    def requests_to(self, host, path_prefix=""):
        return [r for r in self.requests() if r.get("host") == host and r.get("path", "").startswith(path_prefix)]

    def stalls(self):
        """(milliseconds waited, wall-clock ms at the end of the wait) of every long wait logged."""
        result = []
        if os.path.exists(self.stall_log):
            with open(self.stall_log) as f:
                for line in f:
                    parts = line.split()
                    if parts and parts[0] == "wait":
                        result.append((int(parts[1]), int(parts[2])))
        return result

    def stall_watch_started(self):
        return os.path.exists(self.stall_log) and open(self.stall_log).read().startswith("start")

    def mark_step(self, name):
        self.step_times.append((name, int(time.time() * 1000)))

    def step_at(self, wall_ms):
        """The step during which a wall-clock moment fell."""
        current = "start-up"
        for name, at in self.step_times:
            if at <= wall_ms:
                current = name
        return current

    def document(self, name):
        return os.path.join(self.documents, name)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# What a player page that never draws was doing.
PAGE_STATE = """JSON.stringify({
  address: location.href, visibility: document.visibilityState, focus: document.hasFocus(),
  size: [innerWidth, innerHeight],
  players: [...document.querySelectorAll("ruffle-embed, ruffle-object, ruffle-player")].map((p) => ({
    readyState: p.readyState, playing: p.isPlaying, loaded: p.loadedBytes ?? null,
    shadow: p.shadowRoot ? p.shadowRoot.innerHTML.length : null,
    canvas: p.shadowRoot ? [...p.shadowRoot.querySelectorAll("canvas")].map((c) => [c.width, c.height]) : null })),
  embeds: document.querySelectorAll("embed, object").length })"""


def page_state(port):
    return page_evaluate(port, PAGE_STATE)


def page_evaluate(port, expression):
    """What an expression evaluates to in the player page, asked through the web engine's
    debugging protocol (one evaluation over a plain websocket)."""
    pages = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json", timeout=20))
    page = [p for p in pages if p.get("type") == "page" and "/page/" in p.get("url", "")][-1]
    path = page["webSocketDebuggerUrl"].split(f":{port}", 1)[1]
    with socket.create_connection(("127.0.0.1", port), timeout=30) as ws:
        key = base64.b64encode(os.urandom(16)).decode()
        ws.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                    f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += ws.recv(1)
        message = json.dumps({"id": 1, "method": "Runtime.evaluate",
                              "params": {"expression": expression, "returnByValue": True}}).encode()
        mask = os.urandom(4)
        length = len(message)
        header = bytes([0x81]) + (bytes([0x80 | length]) if length < 126 else bytes([0x80 | 126]) + struct.pack(">H", length))
        ws.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(message)))

        def exactly(n):
            data = b""
            while len(data) < n:
                piece = ws.recv(n - len(data))
                if not piece:
                    raise OSError("the debugging connection closed")
                data += piece
            return data

        while True:
            first, second = exactly(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", exactly(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", exactly(8))[0]
            answer = json.loads(exactly(length))
            if answer.get("id") == 1:
                return answer["result"]["result"].get("value", json.dumps(answer["result"]))


def region_stats(png, rect):
    """Mean and standard deviation (0..1) of a screen rectangle (x, y, width, height)."""
    x, y, w, h = [int(v) for v in rect]
    out = subprocess.run([CONVERT, png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace", "Gray", "-format",
                          "%[fx:mean] %[fx:standard_deviation]", "info:"], capture_output=True, text=True,
                         check=True).stdout.split()
    return float(out[0]), float(out[1])


def regions_differ(png_a, png_b, rect):
    """Share (0..1) of the pixels of a rectangle that differ between two screenshots."""
    x, y, w, h = [int(v) for v in rect]
    crop = f"{w}x{h}+{x}+{y}"
    result = subprocess.run(
        [CONVERT, "(", png_a, "-crop", crop, "+repage", ")", "(", png_b, "-crop", crop, "+repage", ")", "-compose",
         "difference", "-composite", "-colorspace", "Gray", "-threshold", "8%", "-format", "%[fx:mean]", "info:"],
        capture_output=True, text=True, check=True)
    return float(result.stdout.strip())


class Desktop:
    """The program's widgets through the accessibility bus."""

    def __init__(self, session):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        import pyatspi
        self.pyatspi = pyatspi
        # A call the program cannot answer (its GUI thread busy) fails after 5 s instead of 25.
        Atspi.set_timeout(5000, 15000)
        self.session = session

    def application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == PROGRAM_NAME:
                return app
        return None

    def top_windows(self):
        app = self.application()
        return [w for w in app] if app else []

    def window(self, name):
        for w in self.top_windows():
            if w is not None and w.name == name:
                return w
        return None

    def find(self, root, role, name=None, depth=12):
        """Every accessible of a role (and name) under `root`, in tree order."""
        found = []

        def walk(node, level):
            for child in node:
                if child is None:
                    continue
                child_role = child.getRoleName()
                if child_role == role and (name is None or child.name == name):
                    found.append(child)
                # Lists and tables are read through their own interfaces, the page through none.
                if level < depth and child_role not in ("table", "list", "document web"):
                    walk(child, level + 1)

        if root is not None:
            walk(root, 0)
        return found

    def extents(self, accessible):
        e = accessible.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def center(self, accessible):
        x, y, w, h = self.extents(accessible)
        return x + w // 2, y + h // 2

    def showing(self, accessible):
        return accessible.getState().contains(self.pyatspi.STATE_SHOWING)

    def text(self, accessible):
        try:
            return accessible.queryText().getText(0, -1)
        except NotImplementedError:
            return accessible.name

    def table_rows(self, table):
        return table.queryTable().nRows

    def cell(self, table, row, column):
        return table.queryTable().getAccessibleAt(row, column)

    def combo_items(self, combo):
        """(text, extents) of every item of a combo box's list."""
        items = []
        for lst in combo:
            for item in lst:
                items.append((item.name, self.extents(item)))
        return items
