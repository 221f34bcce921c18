#!/usr/bin/env python3
"""The standalone program started as a user starts it, on a display of its own with a
window manager: standalone_program.py PROGRAM SCRATCH_FOLDER SOURCE_FOLDER

Drives and inspects the real window with xdotool, xprop and xwininfo, watches which files
the program opens (inotify) and leaves screenshots (ImageMagick's import) in the scratch
folder. Exits non-zero when any check fails."""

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
    }
    for folder in ("home", "cwd", "chapters"):
        os.makedirs(paths[folder])
    os.chmod(paths["run"], 0o700)
    for name in ("book", "late", "later", "evil"):
        os.makedirs(os.path.dirname(paths[name]), exist_ok=True)
    audio = [paths["book"], paths["late"], paths["later"], paths["evil"],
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
    with Desktop() as desktop:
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

        # 3. Another user cannot hand files over.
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

        # 4. Resizing by the frame keeps the client area's shape.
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

        # 5. A killed run leaves its socket; the next launch starts normally all the same.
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

        # 6. The close request of the frame ends the program, which removes its socket.
        if windows:
            run_tool(env, "xdotool", "windowactivate", "--sync", windows[0])
            run_tool(env, "xdotool", "key", "--window", windows[0], "alt+F4")
        try:
            code = third.wait(timeout=10)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "closing the window ends the program (%s)" % code)
        check(not os.path.exists(sock), "and removes its socket")

        # 7. Without a display: one line, a failure code, no hang.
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


if __name__ == "__main__":
    main()
