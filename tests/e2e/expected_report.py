#!/usr/bin/env python3
"""The report a narrator should get for some files, written from the report's rules alone.

It reads each file's measurement and advice from `lectomat-measure` (one JSON line a
file) and writes the report line by line as the program must: counts, sameness, each
file's block and the closing line. The program's own report (clipboard or saved file) is
compared with it, so the window's plumbing and the report's words are checked together.

    expected_report.py MEASURE_TOOL FILE...      prints the report ("\n" line ends)
"""
import json
import math
import re
import struct
import subprocess
import sys
import time

MINUS = "\u2212"
TYPE_NAMES = {1: "WAV", 2: "AIFF", 3: "FLAC", 4: "MP3", 5: "M4B", 6: "M4A"}


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def round_half_away(x):
    return math.floor(abs(x) + 0.5) * (1 if x >= 0 else -1)


def one_decimal(x):
    tenths = math.floor(abs(x) * 10.0 + 0.5)
    sign = "-" if x < 0 and tenths > 0 else ""
    return f"{sign}{tenths // 10}.{tenths % 10}"


def signed_db(db):
    r = f32(round_half_away(f32(f32(db) * 10.0)) / 10.0)
    prefix = MINUS if r < 0 else ("+" if r > 0 else "")
    return prefix + one_decimal(abs(r)) + " dB"


def khz(hz):
    k = f32(f32(hz) / 1000.0)
    if abs(k - round_half_away(k)) < 0.05:
        return f"{round_half_away(k)} kHz"
    return one_decimal(k) + " kHz"


def duration(seconds):
    s = round(seconds)  # ties to even, as the program rounds lengths
    h, m, r = s // 3600, s // 60 - 60 * (s // 3600), s % 60
    return f"{m}:{r:02d}" if h <= 0 else f"{h}:{m:02d}:{r:02d}"


def signature(result):
    type_name = TYPE_NAMES.get(result["type"], "audio")
    rate = ""
    if result["type"] == 4 and result["minKbps"] > 0:
        rate = f"{result['minKbps']} kbps CBR" if result["cbr"] else "VBR"
    sample_rate = khz(result["sampleRate"]) if result["sampleRate"] > 0 else ""
    channels = ("mono" if result["channels"] == 1 else "stereo") if result["channels"] > 0 else ""
    return [type_name, rate, sample_rate, channels]


def join_with_dots(fields):
    return " \u00b7 ".join(f for f in fields if f)


def natural_key(path):
    return [int(t) if t.isdigit() else t.lower() for t in re.split(r"(\d+)", path)]


def mismatch_notes(results):
    """The sameness notes of the files summary: the most common signature (first to reach
    the highest count wins a tie) and, with two or more files, each file's differences."""
    qualifying = [i for i, r in enumerate(results) if not r["error"] and r["partStart"] < 0]
    notes = [""] * len(results)
    counts, best, best_count = {}, None, 0
    for i in qualifying:
        key = "|".join(signature(results[i]))
        counts[key] = counts.get(key, 0) + 1
        if counts[key] > best_count:
            best, best_count = key, counts[key]
    if best is None:
        return notes, []
    common = best.split("|") + [""] * 4
    common = common[: max(4, len(best.split("|")))]
    if len(qualifying) >= 2:
        for i in qualifying:
            mine = signature(results[i])
            diffs = []
            for k in range(4):
                if mine[k] == common[k]:
                    continue
                if k == 1 and mine[0] != common[0]:
                    continue
                diffs.append((mine[k] or "no bit rate") + ", not " + (common[k] or "none"))
            notes[i] = "; ".join(diffs)
    return notes, common


def build_report(results, today=None):
    today = today or time.localtime()
    date = time.strftime("%e %b %Y", today).strip()
    done = [r for r in results if not r["error"]]
    failed = lambda r: r["advice"]["countFailed"]
    passes = sum(1 for r in done if failed(r) == 0)
    fixes = len(done) - passes
    notes, common = mismatch_notes(results)

    n = len(results)
    out = [f"Lectomat report, {date}\n"]
    line = f"{n}{' file: ' if n == 1 else ' files: '}{passes} pass, {fixes} to fix."
    m = sum(1 for x in notes if x)
    if m > 0:
        line += (f" {m}{' file is' if m == 1 else ' files are'} made differently from the rest (most are "
                 f"{join_with_dots(common)}): every file should be the same.")
    elif len(done) >= 2:
        line += f" Every file is made the same way: {join_with_dots(common)}."
    out.append(line + "\n")

    for r, note in zip(results, notes):
        out.append("\n" + r["fileName"] + ": ")
        if r["error"]:
            out.append("couldn't read it\n")
            continue
        k = failed(r)
        out.append(("PASS" if k == 0 else f"{k} TO FIX") + "\n")
        rec = r["record"]
        noise = "silent" if rec["noiseGated"] else signed_db(rec["noise"])
        out.append(f"  {duration(rec['seconds'])}, level {signed_db(rec['rms'])}, peak {signed_db(rec['peak'])}, "
                   f"noise {noise}\n  {r['format']}\n")
        if note:
            out.append(f"  Doesn't match the other files: {note}.\n")
        for item in r["advice"]["items"]:
            if item["kindName"] == "caution":
                out.append(f"  Advice: {item['title']}\n")
            elif item["kindName"] == "fix":
                out.append(f"  Fix: {item['title']}\n")
    out.append("\nChecked against ACX's published audio requirements. ACX's reviewers also listen.\n")
    return "".join(out)


def measure(tool, paths):
    results = []
    for p in sorted(paths, key=natural_key):
        line = subprocess.run([tool, p], check=True, capture_output=True, text=True).stdout.strip()
        results.append(json.loads(line.splitlines()[-1]))
    return results


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.stdout.write(build_report(measure(sys.argv[1], sys.argv[2:])))
