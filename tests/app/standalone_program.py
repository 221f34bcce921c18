#!/usr/bin/env python3
"""The standalone program started as a user starts it, on a display of its own with a
window manager: standalone_program.py PROGRAM SCRATCH_FOLDER SOURCE_FOLDER [MANAGER [SCREEN]]

MANAGER is one of desktop.MANAGERS (openbox when left out), SCREEN the display's size as
WIDTHxHEIGHT (1920x1080 when left out). Drives and inspects the real
window with xdotool, wmctrl, xprop and xwininfo, watches which files the program opens
(inotify), reads texts off the screen (tesseract) and leaves screenshots (ImageMagick's
import) in the scratch folder. Exits non-zero when any check fails."""

import ctypes
import math
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from checks import check, failures, wait_until  # noqa: E402
from desktop import Desktop  # noqa: E402  (the private desktop the end-to-end test uses too)

PROGRAM = os.path.abspath(sys.argv[1])
SCRATCH = os.path.abspath(sys.argv[2])
SOURCE = os.path.abspath(sys.argv[3])
MANAGER = sys.argv[4] if len(sys.argv) > 4 else "openbox"
SCREEN = tuple(int(v) for v in (sys.argv[5] if len(sys.argv) > 5 else "1920x1080").split("x"))

EDITOR_W, EDITOR_H = 950, 800
DARK_BACKGROUND = (0x0F, 0x10, 0x12)  # the editor's window background in the dark palette
LIGHT_BACKGROUND = (0xE4, 0xE2, 0xDD)  # and in the light one
VIEW_BUTTON = (884, 29)               # opens the View menu, whose Appearance items come first
SIZE_BUTTON = (864, 770, 64, 26)      # editor coordinates
SHOWN_FILE_NAME = (118, 83, 212, 20)  # "2 of 5  Forward.wav" in the top bar (the standalone layout)
# The states a window manager does not give this window: it has no maximise button.
REFUSED = {"xfwm4": ("maximised", "maximised vertically, as a tiling does")}


# ---------------------------------------------------------------------------------------
# The fixtures.

def make_fixtures():
    shutil.rmtree(SCRATCH, ignore_errors=True)
    paths = {
        "home": os.path.join(SCRATCH, "home"),
        # Short whatever the checkout's path, so that the socket is a file the checks can see.
        "run": tempfile.mkdtemp(prefix="lectomat-run-"),
        "cwd": os.path.join(SCRATCH, "cwd"),
        "book": os.path.join(SCRATCH, "books", "My Book", "Ch 1.wav"),
        "chapters": os.path.join(SCRATCH, "chapters"),
        "late": os.path.join(SCRATCH, "books", "Late chapter.wav"),
        "later": os.path.join(SCRATCH, "books", "Later chapter.wav"),
        "evil": os.path.join(SCRATCH, "shared", "From another user.wav"),
        "forward": os.path.join(SCRATCH, "books", "Forward.wav"),
        "behind": os.path.join(SCRATCH, "books", "Behind.wav"),
    }
    for folder in ("home", "cwd", "chapters"):
        os.makedirs(paths[folder])
    os.chmod(paths["run"], 0o700)
    for name in ("book", "late", "later", "evil"):
        os.makedirs(os.path.dirname(paths[name]), exist_ok=True)
    audio = [paths["book"], paths["late"], paths["later"], paths["evil"], paths["forward"], paths["behind"],
             os.path.join(paths["chapters"], "Chapter 2.wav"), os.path.join(paths["chapters"], "Chapter 10.wav"),
             os.path.join(paths["cwd"], "relative.wav")]
    for path in audio:
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", path, "synth", "3", "sine", "440",
                        "gain", "-20"], check=True)
    with open(os.path.join(paths["chapters"], "notes.txt"), "w") as notes:
        notes.write("not audio\n")
    # Another user may read the shared file, so only the socket's protection keeps it out.
    os.chmod(os.path.dirname(paths["evil"]), 0o755)
    os.chmod(paths["evil"], 0o644)
    os.chmod(SCRATCH, 0o755)
    return paths


# ---------------------------------------------------------------------------------------
# Which files the program opens.

class OpenWatch:
    IN_OPEN = 0x20

    def __init__(self, folders):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK)
        self.folders = {}
        self.opened = []
        for folder in folders:
            wd = self.libc.inotify_add_watch(self.fd, folder.encode(), self.IN_OPEN)
            self.folders[wd] = folder

    def poll(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.opened
            offset = 0
            while offset < len(data):
                wd, mask, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
                offset += 16 + length
                if name:
                    self.opened.append(os.path.join(self.folders[wd], name))

    def was_opened(self, path):
        return path in self.poll()


# ---------------------------------------------------------------------------------------
# The window, through the X tools.

def run_tool(env, *command):
    result = subprocess.run(list(command), env=env, capture_output=True, text=True, timeout=20)
    return result.stdout


def lectomat_windows(env):
    return run_tool(env, "xdotool", "search", "--onlyvisible", "--name", "^Lectomat$").split()


def settled_windows(env, timeout=30):
    """The program's windows once they stay the same for a moment (JUCE may replace a
    window just after showing it)."""
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        windows = lectomat_windows(env)
        if windows and windows == last and all(client_geometry(env, w)[2] for w in windows):
            return windows
        last = windows
        time.sleep(0.3)
    return lectomat_windows(env)


def client_geometry(env, window):
    info = run_tool(env, "xwininfo", "-id", window)
    values = {}
    for line in info.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                values[key] = int(line.split(":")[1])
    return (values.get("Absolute upper-left X"), values.get("Absolute upper-left Y"), values.get("Width"),
            values.get("Height"))


def frame_extents(env, window):
    text = run_tool(env, "xprop", "-id", window, "_NET_FRAME_EXTENTS")
    if "=" not in text:
        return (0, 0, 0, 0)
    return tuple(int(v) for v in text.split("=")[1].split(","))  # left, right, top, bottom


def work_area(env):
    text = run_tool(env, "xprop", "-root", "_NET_WORKAREA")
    x, y, w, h = (int(v) for v in text.split("=")[1].split(",")[:4])
    return w, h


def window_states(env, window):
    return run_tool(env, "xprop", "-id", window, "_NET_WM_STATE")


def iconic(env, window):
    return "Iconic" in run_tool(env, "xprop", "-id", window, "WM_STATE")


def viewable(env, window):
    return "Map State: IsViewable" in run_tool(env, "xwininfo", "-id", window)


def active_window(env):
    text = run_tool(env, "xprop", "-root", "_NET_ACTIVE_WINDOW")
    return int(text.split("#")[1].split(",")[0], 16) if "#" in text else None


def top_of_stack(env):
    text = run_tool(env, "xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return int(text.split("#")[1].split(",")[-1], 16) if "#" in text else None


def settled_geometry(env, window, quiet=1.5, timeout=15):
    """The client area once it has stayed the same for `quiet` seconds: longer than the
    program waits before it would ask for another size."""
    end = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < end:
        now = client_geometry(env, window)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            break
        time.sleep(0.1)
    return last


def round_half_up(value):
    return math.floor(value + 0.5)


def fitted_editor(x, y, w, h):
    """Where the editor must show in a client area: at the largest zoom within 0.6..2.0 that
    fits, centred. Gives the screen rectangle of the editor and its zoom."""
    zoom = max(0.6, min(2.0, w / EDITOR_W, h / EDITOR_H))
    ew, eh = round_half_up(EDITOR_W * zoom), round_half_up(EDITOR_H * zoom)
    return (x + (w - ew) // 2, y + (h - eh) // 2, ew, eh), ew / EDITOR_W


def on_screen(editor, zoom, area):
    ex, ey, _, _ = editor
    ax, ay, aw, ah = area
    return (ex + round(ax * zoom), ey + round(ay * zoom), max(1, round(aw * zoom)), max(1, round(ah * zoom)))


def screen_pixel(env, x, y):
    data = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "+repage", "-depth", "8",
                           "rgb:-"], env=env, capture_output=True, timeout=30).stdout
    return tuple(data[:3]) if len(data) >= 3 else None


def near(colour, expected, tolerance=3):
    return colour is not None and all(abs(c - e) <= tolerance for c, e in zip(colour, expected))


def read_text(env, area, allowed=None):
    """What a reader sees in a screen rectangle (OCR of a magnified copy)."""
    x, y, w, h = area
    raw, image = os.path.join(SCRATCH, "ocr-raw.png"), os.path.join(SCRATCH, "ocr.png")
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", raw], env=env,
                   timeout=30)
    mean = subprocess.run(["convert", raw, "-colorspace", "gray", "-format", "%[fx:mean]", "info:"],
                          capture_output=True, text=True, timeout=30).stdout
    dark = float(mean or 0) < 0.5
    subprocess.run(["convert", raw, "-colorspace", "gray", *(["-negate"] if dark else []), "-resize", "400%",
                    "-normalize", image], timeout=30)
    command = ["tesseract", image, "-", "--psm", "7"]
    if allowed:
        command += ["-c", "tessedit_char_whitelist=" + allowed]
    return subprocess.run(command, capture_output=True, text=True, timeout=30).stdout.strip()


def stored_zoom(paths):
    settings = os.path.join(paths["home"], ".config", "Talworks", "Window.settings")
    try:
        text = open(settings).read()
    except OSError:
        return None
    marker = 'name="zoom.Lectomat app" val="'
    return float(text.split(marker)[1].split('"')[0]) if marker in text else None


def screenshot(env, name):
    path = os.path.join(SCRATCH, name)
    subprocess.run(["import", "-window", "root", path], env=env, timeout=30)
    print("      screenshot " + path, flush=True)


def keeps_aspect(w, h):
    # The window manager rounds to whole pixels: a height within a pixel of the exact one
    # is the same shape.
    return w is not None and h and abs(w / 1.1875 - h) <= 1.0


def first_scale(w, h):
    """The first zoom of the program on a user area (before the editor base fits it)."""
    v = math.floor(min((w - 80) / 950, (h - 80) / 800) * 20 + 1e-9) / 20
    scale = 1.0 if v < 1 else min(v, 1.5)
    for step in (1.0, 0.9, 0.85, 0.75, 0.6):
        if 950 * scale > w * 0.95 or 800 * scale > max(0, h - 80):
            scale = min(step, scale)
    return scale


# ---------------------------------------------------------------------------------------

def main():
    paths = make_fixtures()
    print("      window manager %s on a %dx%d screen" % (MANAGER, *SCREEN), flush=True)
    with Desktop(*SCREEN, manager=MANAGER) as desktop:
        run_on(desktop, paths)
    shutil.rmtree(paths["run"], ignore_errors=True)

    print("%d failed" % len(failures) if failures else "all passed", flush=True)
    sys.exit(1 if failures else 0)


def run_on(desktop, paths):
    env = dict(desktop.env, HOME=paths["home"], XDG_RUNTIME_DIR=paths["run"])
    env.pop("XDG_CONFIG_HOME", None)
    started = []

    def launch(*arguments, cwd=None):
        process = subprocess.Popen([PROGRAM, *arguments], env=env, cwd=cwd or paths["cwd"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        started.append(process)
        return process

    try:
        watch = OpenWatch([os.path.dirname(paths["book"]), paths["chapters"], paths["cwd"],
                           os.path.dirname(paths["late"]), os.path.dirname(paths["evil"])])
        chapter2 = os.path.join(paths["chapters"], "Chapter 2.wav")
        chapter10 = os.path.join(paths["chapters"], "Chapter 10.wav")

        # 1. An absolute WAV path (with a space), a folder and a relative path.
        first = launch(paths["book"], paths["chapters"] + "/", "relative.wav")
        windows = settled_windows(env)
        check(len(windows) == 1, "the first launch opens one window (%d)" % len(windows))
        if not windows:
            return
        window = windows[0]
        wait_until(lambda: frame_extents(env, window) != (0, 0, 0, 0), 5)
        time.sleep(0.5)
        x, y, w, h = client_geometry(env, window)
        area_w, area_h = work_area(env)
        scale = first_scale(area_w, area_h)
        expected = (round(950 * scale), round(800 * scale))
        check((w, h) == expected, "client area %sx%s is the first zoom %.2f of %dx%d (%dx%d)"
              % (w, h, scale, area_w, area_h, *expected))
        check(keeps_aspect(w, h), "client area %sx%s keeps 1.1875" % (w, h))
        hints = run_tool(env, "xprop", "-id", window, "WM_NORMAL_HINTS")
        check("minimum size: 570 by 480" in hints and "maximum size: 1900 by 1600" in hints
              and "minimum aspect ratio: 950/800" in hints and "maximum aspect ratio: 950/800" in hints,
              "the frame is told the client's limits and aspect ratio")
        check(wait_until(lambda: all(watch.was_opened(p) for p in (paths["book"], chapter2, chapter10)), 15),
              "the absolute file and the folder's audio files are checked")
        check(not watch.was_opened(os.path.join(paths["cwd"], "relative.wav")), "the relative path is ignored")
        check(not watch.was_opened(os.path.join(paths["chapters"], "notes.txt")), "notes.txt is left out")
        screenshot(env, "1-first-launch.png")

        # The zoom keys reach the window through the editor, which has the focus; Ctrl and
        # plus stops at what the display allows.
        top = min((area_w - 20) / 950, (area_h - 40) / 800, 2.0)
        run_tool(env, "xdotool", "windowactivate", "--sync", window)
        for key, zoom in (("ctrl+equal", min(1.5, top)), ("ctrl+minus", 1.25), ("ctrl+0", min(1.0, top))):
            run_tool(env, "xdotool", "key", "--clearmodifiers", key)
            size = (round(950 * zoom), round(800 * zoom))
            check(wait_until(lambda: client_geometry(env, window)[2:] == size, 5),
                  "%s gives the zoom %.2f (%sx%s, now %sx%s)" % (key, zoom, *size, *client_geometry(env, window)[2:]))
        run_tool(env, "xdotool", "key", "--clearmodifiers", "ctrl+equal")  # 1.15

        # The size button opens the window-size menu; its fourth line is 100 %. It is aimed at
        # once the window has its new size, which a slow build takes a moment to reach.
        wait_until(lambda: client_geometry(env, window)[2:] != (950, 800), 5)
        time.sleep(0.3)
        x, y, w, h = client_geometry(env, window)
        zoom = w / 950
        run_tool(env, "xdotool", "mousemove", str(round(x + 896 * zoom)), str(round(y + 783 * zoom)))
        time.sleep(0.3)
        run_tool(env, "xdotool", "click", "1")
        menu = wait_until(lambda: '"menu"' in run_tool(env, "xwininfo", "-root", "-children"), 5)
        check(menu, "the size button opens the window-size menu")
        screenshot(env, "1b-window-size-menu.png")
        run_tool(env, "xdotool", "key", "Down", "Down", "Down", "Down", "Return")
        check(wait_until(lambda: client_geometry(env, window)[2:] == (950, 800), 5),
              "its 100%% line sizes the window to 950x800 (%sx%s)" % client_geometry(env, window)[2:])
        run_tool(env, "xdotool", "key", "--clearmodifiers", "ctrl+equal")  # back to 1.15 for what follows

        # 2. A second launch hands its file over and exits within a second.
        begun = time.monotonic()
        second = subprocess.run([PROGRAM, paths["late"]], env=env, cwd=paths["cwd"], capture_output=True,
                                timeout=20)
        took = time.monotonic() - begun
        check(second.returncode == 0, "the second launch exits normally (%d)" % second.returncode)
        check(took < 1.0, "the second launch exits within a second (%.3f s)" % took)
        check(wait_until(lambda: watch.was_opened(paths["late"]), 10), "its file is checked by the first instance")
        check(first.poll() is None, "the first instance still runs")
        check(len(lectomat_windows(env)) == 1, "still one window")

        # 3. A size the window manager imposes is accepted: the whole editor shows inside the
        # client area, at the largest zoom that fits, centred on the editor's background.
        # Taking the state away gives the size from before.
        imposed_sizes(env, window, paths)

        # 4. A later launch with a file brings the minimised window forward, showing the file;
        # one with nothing usable leaves it minimised. The same for a window behind another.
        brought_forward(env, window, paths, watch)

        # 5. Another user cannot hand files over.
        sock = os.path.join(paths["run"], "lectomat", "instance.sock")
        check(os.path.exists(sock), "the running instance listens at " + sock)
        # The system's interpreter: another user may not be able to run this one.
        system_python = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable
        if os.getuid() == 0:
            intruder = subprocess.run(
                [system_python, "-c",
                 "import socket, sys\n"
                 "s = socket.socket(socket.AF_UNIX)\n"
                 "s.connect(sys.argv[1])\n"
                 "s.sendall(sys.argv[2].encode())\n"
                 "s.shutdown(socket.SHUT_WR)\n"
                 "sys.exit(0 if s.recv(2) == b'ok' else 3)\n",
                 sock, paths["evil"]],
                preexec_fn=lambda: (os.setgid(65534), os.setuid(65534)), capture_output=True, text=True,
                timeout=20)
            check(intruder.returncode != 0 and "Error" in intruder.stderr,
                  "another user's connection is refused (%s)" % intruder.stderr.strip().splitlines()[-1:])
            time.sleep(0.5)
            check(not watch.was_opened(paths["evil"]), "another user's file is not checked")
        else:
            print("skip  another user (needs root to become one)")

        # 6. Resizing by the frame keeps the client area's shape.
        left, right, top, bottom = frame_extents(env, window)
        x, y, w, h = client_geometry(env, window)
        corner_x, corner_y = x + w + right - 2, y + h + bottom - 2
        run_tool(env, "xdotool", "mousemove", str(corner_x), str(corner_y))
        time.sleep(0.2)
        run_tool(env, "xdotool", "mousedown", "1")
        for i in range(1, 11):
            run_tool(env, "xdotool", "mousemove", str(corner_x - 25 * i), str(corner_y - 5 * i))
            time.sleep(0.03)
        run_tool(env, "xdotool", "mouseup", "1")
        time.sleep(1.0)
        _, _, w2, h2 = client_geometry(env, window)
        check((w2, h2) != (w, h), "the frame's corner resized the window (%sx%s to %sx%s)" % (w, h, w2, h2))
        check(keeps_aspect(w2, h2), "a drag of the frame keeps 1.1875 (%sx%s)" % (w2, h2))
        screenshot(env, "2-resized-by-frame.png")

        run_tool(env, "xdotool", "windowsize", window, "1400", "900")
        time.sleep(1.0)
        _, _, w3, h3 = client_geometry(env, window)
        check(keeps_aspect(w3, h3) and 570 <= w3 <= 1900, "a size request keeps 1.1875 (%sx%s)" % (w3, h3))
        run_tool(env, "xdotool", "windowsize", window, "300", "200")
        time.sleep(1.0)
        _, _, w4, h4 = client_geometry(env, window)
        check((w4, h4) == (570, 480), "the client area stops at 570 x 480 (%sx%s)" % (w4, h4))

        # 7. A killed run leaves its socket; the next launch starts normally all the same.
        first.send_signal(signal.SIGKILL)
        first.wait(timeout=10)
        check(os.path.exists(sock), "the killed run left its socket behind")
        wait_until(lambda: not lectomat_windows(env), 5)
        third = launch(paths["later"])
        windows = settled_windows(env)
        check(len(windows) == 1 and third.poll() is None, "the launch after the killed run opens its window")
        check(wait_until(lambda: watch.was_opened(paths["later"]), 10), "and checks its file")
        begun = time.monotonic()
        fourth = subprocess.run([PROGRAM, paths["late"]], env=env, cwd=paths["cwd"], capture_output=True, timeout=20)
        check(fourth.returncode == 0 and time.monotonic() - begun < 1.0,
              "a launch after that hands over and exits within a second")
        check(len(lectomat_windows(env)) == 1, "still one window")
        time.sleep(1.0)  # the handed-over file checked, for the picture
        screenshot(env, "3-after-killed-run.png")

        # 8. The close request of the frame ends the program, which removes its socket.
        if windows:
            run_tool(env, "xdotool", "windowactivate", "--sync", windows[0])
            run_tool(env, "xdotool", "key", "--window", windows[0], "alt+F4")
        try:
            code = third.wait(timeout=10)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "closing the window ends the program (%s)" % code)
        check(not os.path.exists(sock), "and removes its socket")

        # 9. Without a display: one line, a failure code, no hang.
        bare = {k: v for k, v in env.items() if k != "DISPLAY"}
        try:
            alone = subprocess.run([PROGRAM, paths["book"]], env=bare, capture_output=True, text=True, timeout=20)
            # A Debug build's JUCE names its version first.
            lines = [line for line in alone.stderr.strip().splitlines() if not line.startswith("JUCE v")]
            check(alone.returncode != 0 and len(lines) == 1 and "display" in lines[0],
                  "without a display it says so in one line and fails (%d: %s)" % (alone.returncode, lines))
        except subprocess.TimeoutExpired:
            check(False, "without a display it does not hang")
        try:
            run_script = subprocess.run([os.path.join(SOURCE, "tools", "run"), "chapter1.wav", "chapters/"], env=bare,
                                        cwd=paths["cwd"], capture_output=True, text=True, timeout=20)
            lines = run_script.stderr.strip().splitlines()
            check(run_script.returncode != 0 and len(lines) == 1 and "display" in lines[0],
                  "tools/run without a display says so in one line and fails (%d: %s)"
                  % (run_script.returncode, lines))
        except subprocess.TimeoutExpired:
            check(False, "tools/run without a display does not hang")
    finally:
        for process in started:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)


def imposed_sizes(env, window, paths):
    before = settled_geometry(env, window)
    cases = (
        # (what a user does, the states, what the window manager then says, whether it must grow)
        ("maximised", "maximized_vert,maximized_horz", ("MAXIMIZED_VERT", "MAXIMIZED_HORZ"), True),
        # openbox keeps the aspect ratio here, and so the size.
        ("maximised vertically, as a tiling does", "maximized_vert", ("MAXIMIZED_VERT",), False),
        ("full-screen", "fullscreen", ("FULLSCREEN",), True),
    )
    for name, states, atoms, grows in cases:
        run_tool(env, "wmctrl", "-i", "-r", window, "-b", "add," + states)
        if not wait_until(lambda: all(a in window_states(env, window) for a in atoms), 3):
            # The window offers no maximise (its Motif hints), which xfwm4 honours.
            check(name in REFUSED.get(MANAGER, ()), "%s: the window manager says so (%s)"
                  % (name, window_states(env, window).strip()))
            kept = settled_geometry(env, window)
            check(kept == before, "%s: refused by %s, and the window is as it was (%s, before %s)"
                  % (name, MANAGER, kept, before))
            continue
        x, y, w, h = settled_geometry(env, window)
        editor, zoom = fitted_editor(x, y, w, h)
        button = on_screen(editor, zoom, SIZE_BUTTON)
        inside = (x <= editor[0] and editor[0] + editor[2] <= x + w and y <= editor[1]
                  and editor[1] + editor[3] <= y + h)
        check(w >= before[2] and h >= before[3] and (w, h) != before[2:] or not grows,
              "%s: the client area is the window manager's %sx%s" % (name, w, h))
        check(inside or zoom == 0.6, "%s: the editor at %.2f (%dx%d) fits inside the client area %sx%s"
              % (name, zoom, editor[2], editor[3], w, h))
        check(0 <= button[0] and button[0] + button[2] <= SCREEN[0] and button[1] + button[3] <= SCREEN[1],
              "%s: the size button %s is on the screen" % (name, button))
        shown = read_text(env, button, allowed="0123456789%")
        check(shown == "%d%%" % round_half_up(zoom * 100),
              "%s: the size button there reads %d%% (%r)" % (name, round_half_up(zoom * 100), shown))
        band = (x + (editor[0] - x) // 2, y + h // 2) if editor[0] - x >= 4 else (x + w // 2, y + (editor[1] - y) // 2)
        colour = screen_pixel(env, *band)
        check(near(colour, DARK_BACKGROUND), "%s: the band beside the editor shows its background (%s at %s)"
              % (name, colour, band))
        if name == "maximised":
            # The bands follow the editor's theme: Appearance, Light, and back to Dark.
            for downs, expected, theme in ((2, LIGHT_BACKGROUND, "light"), (1, DARK_BACKGROUND, "dark")):
                click_x, click_y, _, _ = on_screen(editor, zoom, VIEW_BUTTON + (0, 0))
                run_tool(env, "xdotool", "mousemove", "--sync", str(click_x), str(click_y))
                time.sleep(0.2)
                run_tool(env, "xdotool", "click", "1")
                run_tool(env, "xdotool", "mousemove", "--sync", "0", "0")
                check(wait_until(lambda: '"menu"' in run_tool(env, "xwininfo", "-root", "-children"), 5),
                      "%s: the View button opens its menu" % name)
                run_tool(env, "xdotool", "key", *(["Down"] * downs), "Return")
                colour = wait_until(lambda: near(screen_pixel(env, *band), expected) and screen_pixel(env, *band), 5)
                check(colour, "%s, Appearance %s: the band follows (%s)" % (name, theme, screen_pixel(env, *band)))
                if theme == "light":
                    screenshot(env, "2b-maximised-light.png")
                time.sleep(0.5)  # the menu gone, and the next click its own
        zoom_kept = stored_zoom(paths)
        check(zoom_kept is not None and 0.6 <= zoom_kept <= 2.0, "%s: the stored zoom %s is within 0.6..2.0"
              % (name, zoom_kept))
        screenshot(env, "2b-%s.png" % name.split(",")[0].replace(" ", "-"))

        run_tool(env, "wmctrl", "-i", "-r", window, "-b", "remove," + states)
        check(wait_until(lambda: not any(a in window_states(env, window) for a in atoms), 5),
              "%s: the state is taken away" % name)
        after = settled_geometry(env, window)
        check(after[2:] == before[2:], "%s, then back: the size from before (%sx%s, before %sx%s)"
              % (name, after[2], after[3], before[2], before[3]))
    screenshot(env, "2c-back-from-full-screen.png")


def brought_forward(env, window, paths, watch):
    handed = lambda *arguments: subprocess.run([PROGRAM, *arguments], env=env, cwd=paths["cwd"],  # noqa: E731
                                               capture_output=True, timeout=20).returncode
    x, y, w, h = settled_geometry(env, window)
    editor, zoom = fitted_editor(x, y, w, h)
    name_area = on_screen(editor, zoom, SHOWN_FILE_NAME)

    run_tool(env, "xdotool", "windowminimize", "--sync", window)
    check(wait_until(lambda: iconic(env, window), 5), "the window is minimised (Iconic)")
    check(handed("relative.wav", "/no/such/file.wav", "-x") == 0, "a launch with nothing usable hands over")
    time.sleep(1.0)
    check(iconic(env, window) and not viewable(env, window), "and the window stays minimised")
    screenshot(env, "2d-minimised.png")

    check(handed(paths["forward"]) == 0, "a launch with a file hands it over")
    check(wait_until(lambda: viewable(env, window) and not iconic(env, window), 5),
          "the minimised window is mapped and viewable again")
    check(wait_until(lambda: active_window(env) == int(window), 5), "and is the active window")
    check(wait_until(lambda: watch.was_opened(paths["forward"]), 10), "the handed-over file is checked")
    time.sleep(1.0)
    shown = wait_until(lambda: "Forward.wav" in read_text(env, name_area) and read_text(env, name_area), 5)
    check(shown, "the file is listed and selected: the top bar reads %r" % read_text(env, name_area))
    screenshot(env, "2e-brought-forward.png")

    # Behind another window.
    cover = subprocess.Popen(["xmessage", "-geometry", "1800x1000+40+20", "Another window"], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        other = wait_until(lambda: run_tool(env, "xdotool", "search", "--onlyvisible", "--class", "Xmessage").split(),
                           5)
        if check(other, "another window opens"):
            run_tool(env, "xdotool", "windowactivate", "--sync", other[0])
            check(wait_until(lambda: top_of_stack(env) == int(other[0]), 5), "and covers the program's window")
            check(handed(paths["behind"]) == 0, "a launch with a file hands it over")
            check(wait_until(lambda: top_of_stack(env) == int(window), 5), "the program's window comes to the top")
            check(wait_until(lambda: active_window(env) == int(window), 5), "and is the active window")
            shown = wait_until(lambda: "Behind.wav" in read_text(env, name_area) and read_text(env, name_area), 5)
            check(shown, "the file is listed and selected: the top bar reads %r" % read_text(env, name_area))
            screenshot(env, "2f-raised-over-another-window.png")
    finally:
        cover.kill()
        cover.wait(timeout=10)


if __name__ == "__main__":
    main()
