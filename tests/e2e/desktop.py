#!/usr/bin/env python3
"""A private desktop for tests that put real windows on screen: an Xvfb display of its own
with a small window manager (openbox, or another of MANAGERS), so windows get frames, focus
and the window-manager properties that JUCE's windows expect.

    desktop.py COMMAND [ARG...]     runs the command on a fresh desktop and returns its exit code

As a module: `with Desktop() as desktop:` gives desktop.env (DISPLAY set) for subprocesses.
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time


# How each window manager is started on a bare display: no session manager, no compositor.
# xfwm4 reads its settings through xfconf, which needs a session bus of its own.
MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["dbus-run-session", "--", "xfwm4", "--compositor=off", "--sm-client-disable"],
}


class Desktop:
    def __init__(self, width=1920, height=1080, manager="openbox"):
        self.size = (width, height)
        self.manager_command = MANAGERS[manager]
        self.manager_home = None
        self.server = None
        self.manager = None
        self.env = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        end = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < end:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip())
        # The manager and what it starts (a session bus, a settings daemon) form a process
        # group of their own, with a home of their own for whatever they write.
        self.manager_home = tempfile.mkdtemp(prefix="desktop-manager-")
        manager_env = dict(self.env, HOME=self.manager_home, NO_AT_BRIDGE="1")
        self.manager = subprocess.Popen(self.manager_command, env=manager_env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        end = time.monotonic() + 20
        while time.monotonic() < end:
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                   capture_output=True, text=True)
            if "window id" in probe.stdout:
                break
            time.sleep(0.1)
        else:
            self.__exit__(None, None, None)
            raise RuntimeError("the window manager did not start")
        return self

    def __exit__(self, *_):
        if self.manager is not None:
            try:
                os.killpg(self.manager.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for process in (self.manager, self.server):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=5)
        if self.manager_home is not None:
            shutil.rmtree(self.manager_home, ignore_errors=True)
        return False


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with Desktop() as desktop:
        sys.exit(subprocess.run(sys.argv[1:], env=desktop.env).returncode)
