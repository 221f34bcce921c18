#!/usr/bin/env python3
"""The standalone program started over settings files that another program spoiled, on a
display of its own: hostile_settings_program.py PROGRAM SCRATCH_FOLDER

Window.settings nests 30,000 elements deep and Settings.settings is a named pipe; the
program must open its window all the same, live through the watched file turning into a
deep one while it runs, and take a later launch's files, with a runtime folder too deep
for a socket file. Exits non-zero when any check fails."""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from desktop import Desktop  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
SCRATCH = os.path.abspath(sys.argv[2])
failures = []
DEEP = "<PROPERTIES>" + "<a>" * 30000


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message, flush=True)
    if not condition:
        failures.append(message)
    return condition


def wait_until(predicate, timeout, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return bool(predicate())


def windows(env):
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Lectomat$"], env=env,
                            capture_output=True, text=True, timeout=20)
    return result.stdout.split()


def main():
    shutil.rmtree(SCRATCH, ignore_errors=True)
    home = os.path.join(SCRATCH, "home")
    talworks = os.path.join(home, ".config", "Talworks")
    run = os.path.join(SCRATCH, "run")
    while len(run.encode()) < 120:  # past the 108 bytes of a socket file's path
        run = os.path.join(run, "a-folder-named-after-a-forty-character-commit")
    os.makedirs(talworks)
    os.makedirs(run, mode=0o700)
    os.chmod(run, 0o700)
    chapters = []
    for name in ("One.wav", "Two.wav"):
        chapters.append(os.path.join(SCRATCH, name))
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", chapters[-1], "synth", "2", "sine", "440",
                        "gain", "-20"], check=True)
    with open(os.path.join(talworks, "Window.settings"), "w") as f:
        f.write(DEEP)
    os.mkfifo(os.path.join(talworks, "Settings.settings"))

    with Desktop() as desktop:
        env = dict(desktop.env, HOME=home, XDG_RUNTIME_DIR=run)
        env.pop("XDG_CONFIG_HOME", None)
        first = subprocess.Popen([PROGRAM, chapters[0]], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            check(wait_until(lambda: windows(env) or first.poll() is not None, 60) and windows(env),
                  "the window opens over a 30,000-deep Window.settings and a pipe for Settings.settings (%s)"
                  % first.poll())

            # The help strip's file is read again when it changes.
            aside = os.path.join(talworks, "aside")
            with open(aside, "w") as f:
                f.write(DEEP)
            os.replace(aside, os.path.join(talworks, "Settings.settings"))
            time.sleep(3.5)
            check(first.poll() is None and windows(env), "it lives on when the watched file turns 30,000 deep")

            begun = time.monotonic()
            second = subprocess.run([PROGRAM, chapters[1]], env=env, capture_output=True, text=True, timeout=30)
            check(second.returncode == 0 and time.monotonic() - begun < 2.0,
                  "a later launch from a %d-byte runtime folder hands its file over and exits (%d, %.2f s: %s)"
                  % (len(run.encode()), second.returncode, time.monotonic() - begun, second.stderr.strip()))
            check(len(windows(env)) == 1, "still one window")
        finally:
            if first.poll() is None:
                first.terminate()
                try:
                    first.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    first.kill()
                    first.wait(timeout=10)

    print("%d failed" % len(failures) if failures else "all passed", flush=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
