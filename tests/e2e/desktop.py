#!/usr/bin/env python3
"""A private desktop for tests that put real windows on screen: an Xvfb display of its own
with a small window manager (openbox), so windows get frames, focus and the window-manager
properties that JUCE's windows expect.

    desktop.py COMMAND [ARG...]     runs the command on a fresh desktop and returns its exit code

As a module: `with Desktop() as desktop:` gives desktop.env (DISPLAY set) for subprocesses.
"""
import os
import select
import subprocess
import sys
import time


class Desktop:
    def __init__(self, width=1920, height=1080):
        self.size = (width, height)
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
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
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
        for process in (self.manager, self.server):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=5)
        return False


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with Desktop() as desktop:
        sys.exit(subprocess.run(sys.argv[1:], env=desktop.env).returncode)
