#!/usr/bin/env python3
"""Makes a small audiobook the way a narrator would deliver it, with real tools.

Twelve chapters of espeak-ng narration, compressed and limited to ACX-like levels (peaks
at -3.5 dBFS, average near -21 dB) over a room tone near -75 dB with two seconds of it at
each end; then the usual mistakes: one chapter too loud, one with noise in its pauses, one
at 48 kHz, one MP3 at 128 kbps, and the whole book as one M4B. Fixed texts and seeds, so
every run makes the same files.

    make_book.py FOLDER        writes the files into FOLDER and prints their names
"""
import pathlib
import subprocess
import sys

TEXTS = [
    "The lighthouse keeper climbed the narrow stairs every evening, counting the steps as his father had taught him.",
    "Two hundred and twelve. Never more, never less. Outside, the sea rolled grey under a low sky.",
    "In the village below, the baker had already banked his fires, and the church bell rang the quarter hour.",
    "Nobody came to the island in winter. The ferry stopped in October and did not run again until the spring.",
    "He kept a log of every ship that passed, in a hand so small that his daughter needed a lens to read it.",
    "That night the lamp flickered twice, and he stood for a long time with his palm against the cold glass.",
    "By morning the storm had spent itself, leaving kelp on the rocks and a broken oar on the landing.",
    "He carried the oar up to the cottage and leaned it by the door, where it stayed for eleven years.",
    "The letter arrived in March, sealed with green wax, and he did not open it until the evening watch.",
    "His daughter wrote that she was coming home, and that she would bring the child he had never met.",
    "He painted the railings white again, though the salt would take them by the end of the summer.",
    "When the ferry came at last, he was waiting on the landing, holding the oar like a walking stick.",
]

# (file name, text index, what is wrong with it)
CHAPTERS = [
    ("Chapter 01.wav", 0, None),
    ("Chapter 02.wav", 1, None),
    ("Chapter 03.wav", 2, None),
    ("Chapter 04.wav", 3, None),
    ("Chapter 05.wav", 4, None),
    ("Chapter 06.wav", 5, None),
    ("Chapter 07.wav", 6, None),
    ("Chapter 08.wav", 7, None),
    ("Chapter 09.wav", 8, "loud"),
    ("Chapter 10.wav", 9, "noisy"),
    ("Chapter 11.wav", 10, "48k"),
    ("Chapter 12.mp3", 11, "mp3"),
]


def run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def length(path):
    return float(subprocess.run(["soxi", "-D", str(path)], check=True, capture_output=True, text=True).stdout)


def narrate(work, index, fault, out):
    """One chapter as WAV: compressed speech, two seconds of room tone at each end."""
    raw = work / f"raw{index}.wav"
    speech = work / f"speech{index}.wav"
    padded = work / f"padded{index}.wav"
    tone = work / f"tone{index}.wav"
    run("espeak-ng", "-s", "150", "-w", str(raw), TEXTS[index] + " " + TEXTS[(index + 1) % len(TEXTS)])

    # Narrators compress and limit; a too-loud chapter is pushed harder and left near full scale.
    curve = "-80,-80,-50,-27,-30,-18,-20,-14,0,-10" if fault != "loud" else "-80,-80,-50,-20,-30,-12,-20,-8,0,-4"
    ceiling = "-3.5" if fault != "loud" else "-0.5"
    run("sox", str(raw), "-r", "44100", "-c", "1", "-b", "16", str(speech),
        "compand", "0.005,0.12", curve, "0", "-90", "0.01", "gain", "-n", ceiling)
    run("sox", str(speech), str(padded), "pad", "2", "2")

    # Room tone under everything; a noisy room sits some 25 dB higher.
    volume = "0.0008" if fault != "noisy" else "0.016"
    run("sox", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", str(tone),
        "synth", f"{length(padded):.6f}", "pinknoise", "vol", volume)
    rate = ["-r", "48000"] if fault == "48k" else []
    run("sox", "-R", "-m", "-v", "1", str(padded), "-v", "1", str(tone), *rate, str(out))


def make_book(folder):
    folder = pathlib.Path(folder)
    work = folder / ".work"
    work.mkdir(parents=True, exist_ok=True)
    names = []

    for name, index, fault in CHAPTERS:
        out = folder / name
        if fault == "mp3":
            wav = work / "chapter12.wav"
            narrate(work, index, None, wav)
            run("lame", "--quiet", "-b", "128", "--cbr", str(wav), str(out))
        else:
            narrate(work, index, fault, out)
        names.append(name)

    # The whole book in one file, as some narrators deliver it for review.
    joined = work / "book.wav"
    run("sox", *[str(folder / n) for n in names[:8]], str(joined))
    run("ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", str(joined), "-c:a", "aac", "-b:a", "128k",
        str(folder / "Whole book.m4b"))
    names.append("Whole book.m4b")

    for f in work.iterdir():
        f.unlink()
    work.rmdir()
    return names


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print("\n".join(make_book(sys.argv[1])))
