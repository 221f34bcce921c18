#!/usr/bin/env python3
"""A narrator checks a book with the standalone program, driving the real window as a user
would: narrator_checks_a_book.py PROGRAM MEASURE_TOOL SCRATCH_FOLDER

Makes a twelve-chapter book with the usual mistakes (make_book.py) and starts the program on
its folder (through the README's run command when PROGRAM is the one it builds), on a desktop
of its own with a private home. Then: waits for every file to be checked, steps through
them with the arrow keys, opens "All files", copies the report and compares it byte for byte
with the report expected from the measuring tool's figures (expected_report.py); zooms with
Ctrl + and Ctrl - and reads the size button; switches the Appearance menu to Light and back;
closes and restarts and finds zoom and theme kept. Screenshots of every view, panel and menu
in both palettes go to SCRATCH_FOLDER/screens. Exits non-zero when any check fails.
"""
import difflib
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent
sys.path.insert(0, str(HERE))

import checks  # noqa: E402
import desktop  # noqa: E402
from checks import check, failures  # noqa: E402
import expected_report  # noqa: E402
import make_book  # noqa: E402

PROGRAM = pathlib.Path(sys.argv[1]).resolve()
MEASURE_TOOL = sys.argv[2]
SCRATCH = pathlib.Path(sys.argv[3]).resolve()
SCREENS = SCRATCH / "screens"

EDITOR_W, EDITOR_H = 950, 800
STEPS = [60, 75, 85, 100, 115, 125, 150, 175, 200]
DARK, LIGHT = (0x0F, 0x10, 0x12), (0xE4, 0xE2, 0xDD)
CARD = {"dark": (0x22, 0x23, 0x28), "light": (0xFF, 0xFF, 0xFF)}  # popup menus are drawn on the card colour

# Editor coordinates of what the narrator clicks (the standalone layout).
ALL_FILES = (801, 93)
COPY_REPORT = (651, 119)      # Files panel, x0 + 526 .. x0 + 630 with x0 = 73, y0 = 104
OUTSIDE_FILES_BOX = (20, 400)  # the Files panel box spans 45..905 x 80..720
EXPORT_SETTINGS = (792, 29)
ABOUT = (918, 29)
VIEW = (884, 29)
SIZE_BUTTON = (864, 770, 64, 26)
BACKGROUND_PROBE = (5, 420)    # left of the content panel, where only the window background shows
SHOWN_FILE_AREA = (24, 128, 902, 344)  # level map, cards and room tone of the shown file
SHOWN_FILE_NAME = (118, 83, 212, 20)    # "1 of 13  Chapter 01.wav" in the top bar

def wait_until(predicate, timeout, step=0.2):
    return checks.wait_until(predicate, timeout, step)


class Window:
    """The program's main window on the test's desktop, driven through the X tools."""

    def __init__(self, env):
        self.env = env
        self.id = None
        self.x = self.y = self.w = self.h = 0

    def tool(self, *command, timeout=30):
        return subprocess.run(list(command), env=self.env, capture_output=True, text=True, timeout=timeout).stdout

    def find(self, timeout=90):
        """The program's visible main window, once it has a size."""

        def mapped():
            for window in self.tool("xdotool", "search", "--onlyvisible", "--name", "^Lectomat$").split():
                self.id = window
                if self.geometry()[0] > 0:
                    return True
            return False

        # The first window a program shows may be replaced at once (a new native peer), so
        # the same window must still be there a moment later.
        end = time.monotonic() + timeout
        while wait_until(mapped, max(0.0, end - time.monotonic()), 0.25):
            seen = self.id
            time.sleep(0.7)
            if mapped() and self.id == seen:
                return True
            if time.monotonic() > end:
                break
        return False

    def geometry(self):
        values = {}
        for line in self.tool("xwininfo", "-id", self.id).splitlines():
            key, _, value = line.strip().partition(":")
            if key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                values[key] = int(value)
        self.x, self.y = values.get("Absolute upper-left X", 0), values.get("Absolute upper-left Y", 0)
        self.w, self.h = values.get("Width", 0), values.get("Height", 0)
        return self.w, self.h

    @property
    def scale(self):
        return self.w / EDITOR_W

    def to_screen(self, ex, ey):
        return self.x + round(ex * self.scale), self.y + round(ey * self.scale)

    def activate(self):
        self.tool("xdotool", "windowactivate", "--sync", self.id)
        time.sleep(0.2)

    def click(self, ex, ey, settle=0.6):
        sx, sy = self.to_screen(ex, ey)
        self.tool("xdotool", "mousemove", "--sync", str(sx), str(sy))
        time.sleep(0.15)
        self.tool("xdotool", "click", "1")
        self.park_mouse()
        time.sleep(settle)
        self.wait_still()

    def wait_still(self, timeout=8.0):
        """Waits until two looks at the window, a moment apart, see the same picture."""
        end = time.monotonic() + timeout
        before = self.grab()
        while time.monotonic() < end:
            time.sleep(0.15)
            now = self.grab()
            if now == before:
                return True
            before = now
        return False

    def park_mouse(self):
        # Off the window, so no control shows its hover state or help text in a screenshot.
        self.tool("xdotool", "mousemove", "--sync", "0", str(self.y + self.h + 5 if self.y + self.h + 5 < 1590 else 0))

    def key(self, *keys, settle=0.6):
        for k in keys:
            self.tool("xdotool", "key", "--clearmodifiers", k)
            time.sleep(0.15)
        time.sleep(settle)
        self.wait_still()

    def grab(self, area=None):
        """The window's pixels as a screen shows them: (width, height, RGB bytes)."""
        x, y, w, h = area if area is not None else (self.x, self.y, self.w, self.h)
        data = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                               "-depth", "8", "rgb:-"], env=self.env, capture_output=True, timeout=60).stdout
        return w, h, data

    def grab_editor_area(self, ex, ey, ew, eh):
        sx, sy = self.to_screen(ex, ey)
        return self.grab((sx, sy, max(1, round(ew * self.scale)), max(1, round(eh * self.scale))))

    def pixel(self, ex, ey):
        _, _, data = self.grab_editor_area(ex, ey, 1, 1)
        return tuple(data[:3]) if len(data) >= 3 else None

    def screen_pixel(self, sx, sy):
        _, _, data = self.grab((sx, sy, 1, 1))
        return tuple(data[:3]) if len(data) >= 3 else None

    def menu_area(self):
        """Where the open popup menu is (a window of its own named "menu"), or None."""
        for line in self.tool("xwininfo", "-root", "-children").splitlines():
            match = re.search(r'"menu":.*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
            if match:
                w, h, x, y = (int(v) for v in match.groups())
                return x, y, w, h
        return None

    def menu_background(self):
        """A pixel of the open popup menu left of its texts."""
        area = self.menu_area()
        return self.screen_pixel(area[0] + 3, area[1] + area[3] // 2) if area else None

    def menu_header_ink(self, background):
        """How many pixels of the menu's first row (its section header) stand out from the menu."""
        area = self.menu_area()
        if area is None:
            return 0
        x, y, w, h = area
        row = round(26 * self.scale)
        _, _, data = self.grab((x + 4, y + 4, w - 8, row))
        return sum(1 for i in range(0, len(data) - 2, 3)
                   if max(abs(data[i + k] - background[k]) for k in range(3)) > 80)

    def screenshot(self, name):
        SCREENS.mkdir(parents=True, exist_ok=True)
        path = SCREENS / (name + ".png")
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (self.w, self.h, self.x, self.y),
                        "+repage", str(path)], env=self.env, timeout=60)
        print("      screenshot " + str(path), flush=True)
        return path

    def screenshot_screen(self, name):
        """The whole screen: popup menus are windows of their own beside the main one."""
        SCREENS.mkdir(parents=True, exist_ok=True)
        path = SCREENS / (name + ".png")
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, timeout=60)
        print("      screenshot " + str(path), flush=True)
        return path

    def read_text(self, ex, ey, ew, eh, allowed=None):
        """What a reader sees in an area of the window (OCR of a magnified copy)."""
        sx, sy = self.to_screen(ex, ey)
        w, h = max(1, round(ew * self.scale)), max(1, round(eh * self.scale))
        raw, image = SCRATCH / "ocr-raw.png", SCRATCH / "ocr.png"
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, sx, sy), "+repage", str(raw)],
                       env=self.env, timeout=60)
        mean = subprocess.run(["convert", str(raw), "-colorspace", "gray", "-format", "%[fx:mean]", "info:"],
                              capture_output=True, text=True, timeout=60).stdout
        dark = float(mean or 0) < 0.5
        subprocess.run(["convert", str(raw), "-colorspace", "gray", *(["-negate"] if dark else []), "-resize", "400%",
                        "-normalize", str(image)], timeout=60)
        command = ["tesseract", str(image), "-", "--psm", "7"]
        if allowed:
            command += ["-c", "tessedit_char_whitelist=" + allowed]
        return subprocess.run(command, capture_output=True, text=True, timeout=60).stdout.strip()

    def forget_clipboard(self):
        """Puts a marker on the clipboard, so an old report cannot pass for a new copy."""
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=b"(nothing copied yet)", env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)

    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env, capture_output=True,
                              timeout=20).stdout.decode("utf-8", "replace")


def differing_fraction(a, b, tolerance=24):
    if a[0] != b[0] or a[1] != b[1] or not a[2] or len(a[2]) != len(b[2]):
        return 1.0
    pa, pb = a[2], b[2]
    differing = sum(1 for i in range(0, len(pa), 3)
                    if max(abs(pa[i] - pb[i]), abs(pa[i + 1] - pb[i + 1]), abs(pa[i + 2] - pb[i + 2])) > tolerance)
    return differing / (len(pa) // 3)


def near(colour, expected, tolerance=3):
    return colour is not None and all(abs(c - e) <= tolerance for c, e in zip(colour, expected))


def hex_colour(colour):
    return "none" if colour is None else "0x%02x%02x%02x" % colour


# ---------------------------------------------------------------------------------------
# The book and the report it must give.

def the_book():
    """The book in SCRATCH/book, made again only when make_book.py changed."""
    folder = SCRATCH / "book"
    stamp = folder / ".made-by"
    recipe = hashlib.sha256((HERE / "make_book.py").read_bytes()).hexdigest()
    if not (stamp.exists() and stamp.read_text() == recipe):
        shutil.rmtree(folder, ignore_errors=True)
        names = make_book.make_book(folder)
        stamp.write_text(recipe)
    else:
        names = sorted(p.name for p in folder.iterdir() if not p.name.startswith("."))
    return folder, [str(folder / n) for n in names]


def report_block(report, name):
    match = re.search(r"\n" + re.escape(name) + r": .*?\n(?=\n)", report, re.S)
    return match.group(0) if match else ""


def check_report_facts(report):
    """What a narrator must read in the report, whatever the exact figures."""
    check(report.startswith("Lectomat report, "), "the report starts with its title and date")
    check("13 files: 10 pass, 3 to fix." in report, "the report counts 13 files, 10 pass, 3 to fix")
    check("3 files are made differently from the rest (most are WAV \u00b7 44.1 kHz \u00b7 mono)" in report,
          "the report says three files are made differently from the WAV 44.1 kHz mono chapters")
    for n in range(1, 9):
        check("Chapter %02d.wav: PASS" % n in report, "Chapter %02d passes" % n)
    loud = report_block(report, "Chapter 09.wav")
    check("TO FIX" in loud and "Fix: Too loud" in loud, "Chapter 09 is too loud: " + loud.strip().replace("\n", " | "))
    noisy = report_block(report, "Chapter 10.wav")
    check("TO FIX" in noisy and "Fix: Room noise too loud" in noisy,
          "Chapter 10 has room noise: " + noisy.strip().replace("\n", " | "))
    rate = report_block(report, "Chapter 11.wav")
    check("Doesn't match the other files: 48 kHz, not 44.1 kHz." in rate and "WAV \u00b7 48 kHz" in rate,
          "Chapter 11 is at 48 kHz, not 44.1 kHz")
    mp3 = report_block(report, "Chapter 12.mp3")
    check("MP3 \u00b7 128 kbps CBR" in mp3 and "Doesn't match the other files: MP3, not WAV." in mp3
          and "Fix: Wrong MP3 settings: 128 kbps" in mp3, "Chapter 12 is an MP3 at 128 kbps, not a WAV")
    book = report_block(report, "Whole book.m4b")
    check("M4B \u00b7 44.1 kHz" in book and "Doesn't match the other files: M4B, not WAV." in book,
          "the whole book is an M4B, noted as made differently")
    check(report.endswith("\nChecked against ACX's published audio requirements. ACX's reviewers also listen.\n"),
          "the report ends with its closing line")
    check("\r" not in report, "the clipboard text has LF line ends")


# ---------------------------------------------------------------------------------------

def readme_run_command():
    """The README's command that builds and starts the program, as its first word and options."""
    readme = (REPO / "README.md").read_text()
    for line in readme.split("```")[1].splitlines():
        if line.strip().startswith("tools/run"):
            return line.split("#")[0].split()[0]
    return None


def zoom_target(current, key, top):
    if key == "plus":
        bigger = [p / 100 for p in STEPS if p / 100 > current + 0.005]
        return min(bigger[0], top) if bigger else min(top, current)
    smaller = [p / 100 for p in STEPS if p / 100 < current - 0.005]
    return smaller[-1] if smaller else current


def main():
    folder, paths = the_book()
    expected = expected_report.build_report(expected_report.measure(MEASURE_TOOL, paths))

    home, run = SCRATCH / "home", SCRATCH / "run"
    shutil.rmtree(home, ignore_errors=True)
    shutil.rmtree(run, ignore_errors=True)
    shutil.rmtree(SCREENS, ignore_errors=True)
    home.mkdir(parents=True)
    run.mkdir(mode=0o700, parents=True)

    with desktop.Desktop(2560, 1600) as screen:
        env = dict(screen.env, HOME=str(home), XDG_RUNTIME_DIR=str(run), LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("XDG_CONFIG_HOME", None)
        env.pop("XDG_DATA_HOME", None)
        started = []

        def launch(*arguments, through_readme=False):
            if through_readme:
                command = [str(REPO / readme_run_command()), *arguments]
            else:
                command = [str(PROGRAM), *arguments]
            log = open(SCRATCH / ("program-%d.log" % len(started)), "w")
            process = subprocess.Popen(command, env=env, cwd=str(REPO), stdout=log, stderr=subprocess.STDOUT)
            started.append(process)
            return process

        try:
            run_narrator(launch, env, folder, expected)
        finally:
            for process in started:
                if process.poll() is None:
                    process.kill()
                    process.wait(timeout=10)

    print("%d failed" % len(failures) if failures else "all passed", flush=True)
    sys.exit(1 if failures else 0)


def work_area(window):
    text = window.tool("xprop", "-root", "_NET_WORKAREA")
    x, y, w, h = (int(v) for v in text.split("=")[1].split(",")[:4])
    return w, h


def copy_report(window, attempts=5):
    """"All files", then "Copy report": the clipboard's text (the Files panel stays open)."""
    def copied():
        text = window.clipboard()
        return text if text.startswith("Lectomat report") else ""

    report = ""
    for _ in range(attempts):
        window.forget_clipboard()
        window.click(*ALL_FILES)
        window.click(*COPY_REPORT, settle=0.3)
        report = wait_until(copied, 5)
        if report:
            return report
        window.click(*OUTSIDE_FILES_BOX)
    return report


def wait_for_checked_report(window, timeout):
    """Copies the report until no file is still being checked."""
    end = time.monotonic() + timeout
    report = ""
    while time.monotonic() < end:
        report = copy_report(window)
        if report.startswith("Lectomat report") and "still checking" not in report:
            return report
        window.click(*OUTSIDE_FILES_BOX, settle=1.5)
    return report


def take_every_view(window, palette):
    """Files view, Files panel, Export settings, About, Appearance menu and size menu."""
    window.screenshot("%s-1-files-view" % palette)
    window.click(*ALL_FILES)
    window.screenshot("%s-2-files-panel" % palette)
    window.click(*OUTSIDE_FILES_BOX)
    window.click(*EXPORT_SETTINGS)
    window.screenshot("%s-3-export-settings" % palette)
    window.click(*EXPORT_SETTINGS)  # any click closes it
    window.click(*ABOUT)
    window.screenshot("%s-4-about" % palette)
    window.click(*BACKGROUND_PROBE)
    window.click(*VIEW)
    window.screenshot_screen("%s-5-appearance-menu" % palette)
    menu = window.menu_background()
    check(near(menu, CARD[palette]), "the Appearance menu is drawn in the %s palette's card colour (%s)"
          % (palette, hex_colour(menu)))
    ink = window.menu_header_ink(CARD[palette])
    check(ink > 100, "the Appearance menu's header stands out from the menu (%d pixels)" % ink)
    window.key("Escape")
    window.click(SIZE_BUTTON[0] + 32, SIZE_BUTTON[1] + 13)
    window.screenshot_screen("%s-6-size-menu" % palette)
    menu = window.menu_background()
    check(near(menu, CARD[palette]), "the size menu is drawn in the %s palette's card colour (%s)"
          % (palette, hex_colour(menu)))
    window.key("Escape")
    back = window.pixel(*BACKGROUND_PROBE)
    check(near(back, DARK if palette == "dark" else LIGHT),
          "after the panels and menus the %s window background is back (%s)" % (palette, hex_colour(back)))


def choose_theme(window, downs):
    """The View button's Appearance menu, by keyboard: Down to the item, Return."""
    window.click(*VIEW)
    window.key(*(["Down"] * downs), "Return", settle=1.0)


def run_narrator(launch, env, folder, expected):
    window = Window(env)

    # 1. The README's run command (or the built program) on the book's folder.
    through_readme = PROGRAM == REPO / "build" / "app" / "Lectomat" and readme_run_command() is not None
    if not through_readme:
        print("      the program is not the one the README's run command builds: started directly")
    program = launch(str(folder), through_readme=through_readme)
    if not check(window.find(timeout=240), "the program's window opens"):
        print("      the program %s; its output:" % ("runs" if program.poll() is None else "ended with %s" % program.poll()))
        print((SCRATCH / "program-0.log").read_text())
        return
    window.activate()
    window.park_mouse()
    area_w, area_h = work_area(window)
    top = max(0.6, min(2.0, min((area_w - 20) / EDITOR_W, (area_h - 40) / EDITOR_H)))
    first = window.scale
    check(abs(window.w / window.h - 1.1875) < 0.01, "the window keeps the editor's shape (%dx%d)" % (window.w,
                                                                                                 window.h))
    check(near(window.pixel(*BACKGROUND_PROBE), DARK), "the first start is dark (%s)"
          % hex_colour(window.pixel(*BACKGROUND_PROBE)))

    # 2. Every file checked: the report holds no "still checking".
    report = wait_for_checked_report(window, timeout=300)
    check("still checking" not in report and report.startswith("Lectomat report"), "every file is checked")
    window.click(*OUTSIDE_FILES_BOX)

    # 3. The arrow keys step through the files: the shown file changes and comes back.
    window.activate()
    first_file = window.grab_editor_area(*SHOWN_FILE_AREA)
    window.key("Right", settle=1.0)
    second_file = window.grab_editor_area(*SHOWN_FILE_AREA)
    window.key("Left", settle=1.0)
    first_again = window.grab_editor_area(*SHOWN_FILE_AREA)
    check(differing_fraction(first_file, second_file) > 0.01, "Right shows another file (%.1f%% of the area changed)"
          % (100 * differing_fraction(first_file, second_file)))
    check(differing_fraction(first_file, first_again) < 0.002, "Left shows the first file again")
    window.key("Right", settle=1.0)
    name = window.read_text(*SHOWN_FILE_NAME)
    check("Chapter 02.wav" in name, "after Right the top bar names Chapter 02.wav (%r)" % name)
    window.key(*(["Right"] * 8), settle=1.0)
    name = window.read_text(*SHOWN_FILE_NAME)
    check("Chapter 10.wav" in name, "eight more steps show Chapter 10.wav (%r)" % name)
    window.screenshot("dark-0-files-view-chapter-10")
    window.key(*(["Left"] * 9), settle=1.0)

    # 4. "All files", "Copy report": the clipboard holds the report expected for the book.
    report = copy_report(window)
    same = check(report == expected, "the copied report equals the expected report byte for byte")
    if not same:
        sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), report.splitlines(True), "expected",
                                                   "copied"))
    check_report_facts(report)
    window.click(*OUTSIDE_FILES_BOX)

    # 5. Every view, panel and menu in the dark palette.
    take_every_view(window, "dark")

    # 6. Ctrl + and Ctrl -: the window follows the zoom steps and the size button reads the zoom.
    window.activate()
    for key in ("minus", "minus", "plus"):
        target = zoom_target(window.scale, key, top)
        window.key("ctrl+" + key, settle=1.2)
        window.geometry()
        check(abs(window.w - round(EDITOR_W * target)) <= 2,
              "Ctrl %s gives %d%% (%dx%d)" % ("+" if key == "plus" else "\u2212", round(target * 100), window.w,
                                             window.h))
        shown = window.read_text(*SIZE_BUTTON, allowed="0123456789%")
        check(shown == "%d%%" % round(window.scale * 100), "the size button reads %r" % shown)
    zoom = window.scale
    check(abs(zoom - first) > 0.01, "the zoom is no longer the first one (%.2f, first %.2f)" % (zoom, first))

    # 7. Appearance: Light, then the views in the light palette.
    choose_theme(window, 2)
    light = window.pixel(*BACKGROUND_PROBE)
    check(near(light, LIGHT), "Appearance, Light: the window background is 0xe4e2dd (%s)" % hex_colour(light))
    take_every_view(window, "light")

    # 8. Close and start again: the zoom and the Light theme are kept.
    window.activate()
    window.key("alt+F4", settle=0.5)
    try:
        code = program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        code = None
    check(code == 0, "closing the window ends the program (%s)" % code)
    wait_until(lambda: not window.tool("xdotool", "search", "--onlyvisible", "--name", "^Lectomat$").strip(), 10)

    program = launch(str(folder))
    if not check(window.find(timeout=60), "the program starts again"):
        return
    window.activate()
    window.park_mouse()
    check(abs(window.scale - zoom) < 0.006, "the zoom is kept (%dx%d, %.2f)" % (window.w, window.h, window.scale))
    kept = window.pixel(*BACKGROUND_PROBE)
    check(near(kept, LIGHT), "the Light theme is kept (%s)" % hex_colour(kept))
    shown = window.read_text(*SIZE_BUTTON, allowed="0123456789%")
    check(shown == "%d%%" % round(zoom * 100), "the size button reads %r after the restart" % shown)

    # 9. And back to Dark, which the next start keeps too.
    choose_theme(window, 1)
    dark = window.pixel(*BACKGROUND_PROBE)
    check(near(dark, DARK), "Appearance, Dark: the window background is 0x0f1012 again (%s)" % hex_colour(dark))
    window.activate()
    window.key("alt+F4", settle=0.5)
    try:
        program.wait(timeout=20)
    except subprocess.TimeoutExpired:
        pass
    wait_until(lambda: not window.tool("xdotool", "search", "--onlyvisible", "--name", "^Lectomat$").strip(), 10)
    program = launch()
    if check(window.find(timeout=60), "the program starts a third time"):
        check(near(window.pixel(*BACKGROUND_PROBE), DARK), "Dark is kept")
        window.activate()
        window.key("alt+F4", settle=0.5)
        try:
            program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            pass


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main()
