#pragma once

#include "engine/FileBatch.h"

// Batch entries built by hand for the summary and report tests: the format facts and the
// figures are what those judge, so each test sets only what it looks at.
namespace BatchEntries
{
using Entry = Lectomat::FileBatch::Entry;

/** A done whole-file entry whose figures pass every ACX check. */
inline Entry done (const juce::String& path, FileType type, float rate = 44100.0f, int channels = 1, int kbps = 0,
                   bool cbr = true)
{
    Entry e;
    e.file = path;
    e.state = 2;
    e.progress = 1.0f;
    auto& r = e.result;
    r.type = type;
    r.fileName = juce::File (path).getFileName();
    r.sampleRate = rate;
    r.channels = channels;
    r.minKbps = kbps;
    r.maxKbps = kbps;
    r.cbr = cbr;
    auto& m = r.record;
    m.kind = 2;
    m.finished = true;
    m.seconds = 754.4f;
    m.rms = -20.04f;
    m.peak = -6.25f;
    m.truePeak = -5.9f;
    m.noise = -65.3f;
    m.head = 2.0f;
    m.tail = 3.0f;
    m.channels = channels;
    m.sampleRate = rate;
    m.startSeconds = 0.0f;
    return e;
}

/** An entry in the given state that is not done: 0 waiting, 1 checking, 3 unreadable. */
inline Entry notDone (const juce::String& path, int state, float progress = 0.0f)
{
    Entry e;
    e.file = path;
    e.state = state;
    e.progress = progress;
    e.result.fileName = juce::File (path).getFileName();
    e.result.type = fileTypeFor (path);

    if (state == 3)
        e.result.error = "Couldn't read this file.";

    return e;
}
} // namespace BatchEntries
