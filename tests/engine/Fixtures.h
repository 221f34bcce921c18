#pragma once

#include <juce_core/juce_core.h>

/** Audio fixtures made at test time by real tools (sox, lame, flac, ffmpeg) into the scratch
    folder. Every fixture is keyed by its name and the exact command that makes it, so it is
    made once and then reused, also by tests running in parallel processes (each writes a
    private file and renames it into place). The tools run with fixed settings and seeds, so
    a fixture's bytes never change.

    In commands "{out}" stands for the fixture's path and "{in}" for the source file's.
    When a tool fails the calling test gets a failure and the returned file does not exist.
*/
namespace Fixtures
{
    /** The folder all fixtures are written to. */
    juce::File folder();

    /** The fixture made by running the command (program and arguments, no shell). */
    juce::File make (const juce::String& name, const juce::StringArray& command);

    /** The fixture made from another file, e.g. encode ("a.mp3", wav, { "lame", "-b", "192", "{in}", "{out}" }). */
    juce::File encode (const juce::String& name, const juce::File& source, const juce::StringArray& command);

    /** A sox-made file of the given length: name's extension gives the container, encoding the
        sample format (e.g. "-b 16", "-b 24", "-e floating-point -b 32"), synth the arguments
        of sox's synth effect after the length, effects any effects after it (e.g. "gain -6").
    */
    juce::File sox (const juce::String& name, double seconds, int sampleRate, int channels,
                    const juce::String& synth = "pinknoise", const juce::String& effects = "gain -20",
                    const juce::String& encoding = "-b 16");

    /** A file holding exactly these bytes. */
    juce::File bytes (const juce::String& name, const juce::MemoryBlock& content);

    /** A file of pseudo-random bytes from a fixed seed. */
    juce::File randomBytes (const juce::String& name, size_t size, juce::int64 seed);

    /** The file's bytes, or an empty block. */
    juce::MemoryBlock read (const juce::File& file);

    /** Runs a tool and returns its standard output and error, or an empty text on failure. */
    juce::String runTool (const juce::StringArray& command);

    /** A value from sox's "stats" effect (e.g. "RMS lev dB", "Pk lev dB") for all channels
        together; NaN when sox does not report it.
    */
    double soxStat (const juce::File& file, const juce::String& key);
}
