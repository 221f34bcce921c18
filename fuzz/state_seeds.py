#!/usr/bin/env python3
"""Writes the hostile plug-in states among the state fuzzer's seeds: one LastExport with
many attributes and a root with many LastExport children, in JUCE's binary XML form.

    fuzz/state_seeds.py [DIR [ATTRIBUTES CHILDREN]]

By default they go to tests/fuzz-seeds/processorstate at the sizes kept there, small
enough for the fuzz runs' 64 KB inputs; 40000 200000 gives the full-size states (about
430 KB and 4.4 MB) for a run with a larger -max_len.
"""
import pathlib
import struct
import sys

HEADER = '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<Lectomat version="1">'


def binary(text):
    data = text.encode("utf-8")
    return struct.pack("<II", 0x21324356, len(data) + 1) + data + b"\0"


def many_attributes(count):
    values = "".join(f' a{i}="1"' for i in range(count))
    return (HEADER + '\r\n  <LastExport kind="2.0" finished="1.0" seconds="12.5" rms="-20.0"'
            + values + "/>\r\n</Lectomat>\r\n")


def many_children(count):
    return HEADER + '<LastExport kind="2"/>' * count + "</Lectomat>\r\n"


def main():
    here = pathlib.Path(__file__).resolve().parent
    folder = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here.parent / "tests/fuzz-seeds/processorstate"
    attributes, children = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (2000, 1000)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "manyattributes.bin").write_bytes(binary(many_attributes(attributes)))
    (folder / "manychildren.bin").write_bytes(binary(many_children(children)))


if __name__ == "__main__":
    main()
