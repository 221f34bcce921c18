#!/usr/bin/env python3
"""Runs lectomat-measure on a few files made here and checks its JSON lines."""
import json
import math
import os
import struct
import subprocess
import sys

tool, scratch = sys.argv[1], sys.argv[2]
os.makedirs(scratch, exist_ok=True)

wav = os.path.join(scratch, "tone.wav")
subprocess.run(["sox", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                "synth", "3", "sine", "1000", "gain", "-1"], check=True)

# A float WAV with NaN, infinities and a huge value among ordinary samples.
bad = os.path.join(scratch, "non-finite.wav")
samples = [0.1] * 44100 * 2
samples[10], samples[20], samples[30], samples[40] = math.nan, math.inf, -math.inf, 3e38
data = struct.pack("<%df" % len(samples), *samples)
with open(bad, "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt ")
    f.write(struct.pack("<IHHIIHH", 16, 3, 1, 44100, 44100 * 4, 4, 32))
    f.write(b"data" + struct.pack("<I", len(data)) + data)

missing = os.path.join(scratch, "missing.mp3")
out = subprocess.run([tool, wav, bad, missing], check=True, stdout=subprocess.PIPE, text=True).stdout
lines = out.splitlines()
assert len(lines) == 3, lines


def reject(constant):
    raise ValueError("non-finite number in the JSON: " + constant)


results = [json.loads(line, parse_constant=reject) for line in lines]

fields = ["type", "fileName", "sampleRate", "channels", "minKbps", "maxKbps", "cbr",
          "partStart", "partEnd", "record", "history", "error", "elapsed"]
values = ["kind", "finished", "pass", "seconds", "rms", "peak", "truePeak", "noise", "head", "tail",
          "headSilent", "tailSilent", "gapSilence", "noiseGated", "channels", "sameChannels",
          "sampleRate", "startSeconds", "audioSuite"]

for r in results:
    for key in fields:
        assert key in r, key
    for key in values:
        assert key in r["record"], key

tone, nonfinite, absent = results
assert tone["fileName"] == "tone.wav" and tone["error"] == ""
assert abs(tone["record"]["peak"] - (-1.0)) < 0.01, tone["record"]["peak"]
assert tone["record"]["seconds"] == 3.0
assert tone["history"]["columns"] == 30
assert tone["history"]["eventsKept"] == len(tone["history"]["events"]) == 1   # one long run over -3 dBFS
assert tone["history"]["events"][0][0] < 0.01
assert tone["elapsed"] >= 0
assert nonfinite["error"] == "" and nonfinite["record"]["peak"] == 100.0
assert absent["error"] == "Couldn't read this file." and absent["history"] is None

# --part measures a part through the file batch; it reads as the same frames cut out by sox.
speech = os.path.join(scratch, "speech.wav")
subprocess.run(["sox", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", speech,
                "synth", "4", "pinknoise", "tremolo", "3", "90", "gain", "-12"], check=True)
cut = os.path.join(scratch, "cut.wav")
subprocess.run(["sox", speech, cut, "trim", "44100s", "=143325s"], check=True)
out = subprocess.run([tool, "--part", "1", "3.25", speech], check=True, stdout=subprocess.PIPE, text=True).stdout
part = json.loads(out, parse_constant=reject)
whole = json.loads(subprocess.run([tool, cut], check=True, stdout=subprocess.PIPE, text=True).stdout,
                   parse_constant=reject)
assert part["error"] == "" and part["partStart"] == 1.0 and part["partEnd"] == 3.25, part
assert whole["partStart"] == -1.0, whole
for key in ["seconds", "rms", "peak", "truePeak", "noise", "noiseGated", "gapSilence", "channels"]:
    assert part["record"][key] == whole["record"][key], (key, part["record"][key], whole["record"][key])

short = json.loads(subprocess.run([tool, "--part", "1", "1.5", speech], check=True, stdout=subprocess.PIPE,
                                  text=True).stdout, parse_constant=reject)
assert short["error"] == "Too short to measure: pick at least a second.", short["error"]
assert subprocess.run([tool, "--part", "1"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 2
print("ok")
