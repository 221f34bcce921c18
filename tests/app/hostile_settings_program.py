#!/usr/bin/env python3
"""The standalone program started over settings files that another program spoiled, on a
display of its own: hostile_settings_program.py PROGRAM SCRATCH_FOLDER

Window.settings nests 30,000 elements deep and Settings.settings is a named pipe; the
program must open its window all the same and go on taking a later launch's files, also
after the watched file turned into a deep one while it runs; and an instance whose runtime
folder is too deep for a socket file must take a later launch's files too. Exits non-zero when any check fails."""

import ctypes
import os
import resource
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from checks import check, failures, wait_until  # noqa: E402
from desktop import Desktop  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
SCRATCH = os.path.abspath(sys.argv[2])
DEEP = "<PROPERTIES>" + "<a>" * 30000


def windows(env):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lectomat$"], env=env,
                            capture_output=True, text=True, timeout=20)
    return result.stdout.split()


class OpenWatch:
    """Which files of a folder were opened (inotify): a program whose message thread
    hangs or that crashed on the way never opens the files it was given."""

    def __init__(self, folder):
        self.libc = ctypes.CDLL("libc.so.6", use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK)
        self.folder = folder
        self.libc.inotify_add_watch(self.fd, folder.encode(), 0x20)  # IN_OPEN
        self.opened = set()

    def was_opened(self, path):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return path in self.opened
            offset = 0
            while offset < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
                offset += 16 + length
                self.opened.add(os.path.join(self.folder, name))


def eight_megabyte_stack():
    # A user's usual limit, whatever the test runner's is.
    resource.setrlimit(resource.RLIMIT_STACK, (8 << 20, resource.getrlimit(resource.RLIMIT_STACK)[1]))


def main():
    shutil.rmtree(SCRATCH, ignore_errors=True)
    home = os.path.join(SCRATCH, "home")
    talworks = os.path.join(home, ".config", "Talworks")
    short_run = os.path.join(SCRATCH, "run")
    deep_run = os.path.join(SCRATCH, "deep")
    while len(deep_run.encode()) < 120:  # past the 108 bytes of a socket file's path
        deep_run = os.path.join(deep_run, "a-folder-named-after-a-forty-character-commit")
    os.makedirs(talworks)
    for run in (short_run, deep_run):
        os.makedirs(run)
        os.chmod(run, 0o700)
    chapters = []
    for name in ("One.wav", "Two.wav", "Three.wav", "Four.wav"):
        chapters.append(os.path.join(SCRATCH, name))
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", chapters[-1], "synth", "2", "sine", "440",
                        "gain", "-20"], check=True)
    with open(os.path.join(talworks, "Window.settings"), "w") as f:
        f.write(DEEP)
    os.mkfifo(os.path.join(talworks, "Settings.settings"))

    watch = OpenWatch(SCRATCH)
    with Desktop() as desktop:
        started = []

        def environment(run):
            env = dict(desktop.env, HOME=home, XDG_RUNTIME_DIR=run)
            env.pop("XDG_CONFIG_HOME", None)
            return env

        def launch(run, chapter):
            process = subprocess.Popen([PROGRAM, chapter], env=environment(run), stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, preexec_fn=eight_megabyte_stack)
            started.append(process)
            return process

        def hand_over(run, chapter, what):
            # Answered only once the running instance's message thread took the file.
            begun = time.monotonic()
            later = subprocess.run([PROGRAM, chapter], env=environment(run), capture_output=True, text=True,
                                   timeout=30, preexec_fn=eight_megabyte_stack)
            took = time.monotonic() - begun
            check(later.returncode == 0 and took < 3.0 and wait_until(lambda: watch.was_opened(chapter), 10),
                  "%s (%d, %.2f s: %s)" % (what, later.returncode, took, later.stderr.strip()))

        env = environment(short_run)
        try:
            first = launch(short_run, chapters[0])
            check(wait_until(lambda: watch.was_opened(chapters[0]) or first.poll() is not None, 60)
                  and first.poll() is None and windows(env),
                  "the window opens over a 30,000-deep Window.settings and a pipe for Settings.settings, and its "
                  "file is checked (%s)" % first.poll())
            hand_over(short_run, chapters[1], "and the program runs on: it takes a later launch's file")

            # The help strip's file is read again when it changes.
            aside = os.path.join(talworks, "aside")
            with open(aside, "w") as f:
                f.write(DEEP)
            os.replace(aside, os.path.join(talworks, "Settings.settings"))
            time.sleep(3.5)
            check(first.poll() is None, "it lives on when the watched file turns 30,000 deep (%s)" % first.poll())
            hand_over(short_run, chapters[2], "and still takes a later launch's file")

            # Another session, whose runtime folder is too deep for a socket file.
            deep = launch(deep_run, chapters[0])
            check(wait_until(lambda: len(windows(env)) == 2 or deep.poll() is not None, 60) and deep.poll() is None,
                  "an instance with a %d-byte runtime folder opens its window" % len(deep_run.encode()))
            hand_over(deep_run, chapters[3], "and a later launch from there hands its file over")
            check(len(windows(env)) == 2, "no third window")
        finally:
            for process in started:
                process.kill()
                process.wait(timeout=10)

    print("%d failed" % len(failures) if failures else "all passed", flush=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
