/*
 * Builds test audio by running command line tools or writing bytes directly, and keeps the results
 * on disk as a cache. The helpers for each tool only assemble a command with placeholders; make
 * and encode pass it to makeWith, which derives the final name from a hash, runs the tool into a
 * private file and renames that into place. Literal content takes a similar path through bytes.
 * Since only a finished file gets a final name, finding that name on disk is enough to reuse it.
 * Failures are reported to the running test without stopping it.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <unistd.h>

namespace Fixtures
{
namespace
{
    // Works on copies of the arguments, so the caller's command keeps its placeholders and can
    // still serve as the cache key.
    juce::StringArray substitute (const juce::StringArray& command, const juce::File& in, const juce::File& out)
    {
        juce::StringArray result;

        for (auto arg : command)
            result.add (arg.replace ("{in}", in.getFullPathName()).replace ("{out}", out.getFullPathName()));

        return result;
    }

    /** The fixture's final place: the name with a hash of what makes it before its extension. */
    juce::File keyedFile (const juce::String& name, const juce::String& recipe)
    {
        // Changing any part of the recipe gives a new name, so an outdated fixture is left alone
        // rather than reused. "a.wav" becomes "a.", the hash in hex and ".wav"; the extension
        // stays last because tools such as sox choose the format by it.
        const auto hash = juce::String::toHexString (recipe.hashCode64());
        const auto stem = juce::File::createFileWithoutCheckingPath (name).getFileNameWithoutExtension();
        const auto ext = juce::File::createFileWithoutCheckingPath (name).getFileExtension();
        return folder().getChildFile (stem + "." + hash + ext);
    }

    // A sibling of the target, because rename() works only within one file system. The process id
    // and a random number keep parallel writers apart, and the target's name at the end keeps the
    // extension.
    juce::File privateFile (const juce::File& target)
    {
        const auto tag = juce::String ((int) getpid()) + "-"
                         + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        return target.getSiblingFile ("tmp-" + tag + "-" + target.getFileName());
    }

    bool putInPlace (const juce::File& made, const juce::File& target)
    {
        // rename() replaces atomically, so a parallel reader sees the old or the new file whole.
        return std::rename (made.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    }

    juce::File makeWith (const juce::String& name, const juce::File& source, const juce::StringArray& command)
    {
        // The unit separator keeps argument borders in the key, so "a b" as one argument differs
        // from "a" and "b" as two. The command goes in before substitution, as the random scratch
        // name would otherwise change the key on every run. A source that is itself a fixture has
        // a hash in its path, so a change to it carries on to whatever is made from it.
        const auto recipe = command.joinIntoString ("\x1f") + "\x1f" + source.getFullPathName();
        const auto target = keyedFile (name, recipe);

        if (target.existsAsFile())
            return target;

        const auto scratch = privateFile (target);
        juce::ChildProcess tool;
        juce::String output;
        const bool ran = tool.start (substitute (command, source, scratch),
                                     juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

        // Read to the end before waiting for the exit: a tool that fills the pipe would block and
        // never finish.
        if (ran)
            output = tool.readAllProcessOutput();

        // The order matters: the rename comes last and runs only after a zero exit code and an
        // existing output, so a half-written file never gets the final name. The wait is limited
        // to two minutes.
        const bool ok = ran && tool.waitForProcessToFinish (120000) && tool.getExitCode() == 0 && scratch.existsAsFile()
                        && putInPlace (scratch, target);

        if (! ok)
        {
            // The tool may have left partial output behind.
            scratch.deleteFile();
            ADD_FAILURE() << "fixture " << name << " failed: " << command.joinIntoString (" ") << "\n" << output;
            return folder().getChildFile ("missing-" + name);
        }

        return target;
    }
} // namespace

juce::File folder()
{
    const juce::File dir (LECTOMAT_TEST_SCRATCH_DIR "/fixtures");
    dir.createDirectory();
    return dir;
}

juce::File make (const juce::String& name, const juce::StringArray& command) { return makeWith (name, {}, command); }

// Checking the source first makes a failure earlier in a chain show up as a missing source instead
// of as a confusing tool error.
juce::File encode (const juce::String& name, const juce::File& source, const juce::StringArray& command)
{
    if (! source.existsAsFile())
    {
        ADD_FAILURE() << "fixture " << name << ": source missing";
        return folder().getChildFile ("missing-" + name);
    }

    return makeWith (name, source, command);
}

juce::File sox (const juce::String& name, double seconds, int sampleRate, int channels, const juce::String& synth,
                const juce::String& effects, const juce::String& encoding)
{
    // "-n" takes the place of an input file, so the rate, channel and encoding options after it
    // describe the output. "-R" makes sox's random numbers repeatable, which noise fixtures need
    // to come out the same each time.
    juce::StringArray command {"sox", "-R", "-n", "-r", juce::String (sampleRate), "-c", juce::String (channels)};
    command.addTokens (encoding, " ", "");
    command.add ("{out}");
    command.add ("synth");
    command.add (juce::String (seconds, 6));
    // Split at spaces with no quote handling, so a single argument cannot contain a space.
    command.addTokens (synth, " ", "");
    command.addTokens (effects, " ", "");
    // Repeated spaces in the option texts leave empty tokens, which sox would receive as
    // arguments.
    command.removeEmptyStrings();
    return make (name, command);
}

juce::File lame (const juce::String& name, const juce::File& source, const juce::StringArray& options)
{
    juce::StringArray command {"lame", "--quiet"};
    command.addArray (options);
    command.addArray ({"{in}", "{out}"});
    return encode (name, source, command);
}

juce::File aac (const juce::String& name, const juce::File& source, int kbps, double chapterEndSeconds,
                const juce::StringArray& encoderOptions)
{
    juce::StringArray command {"ffmpeg", "-nostdin", "-v", "error", "-y", "-threads", "1", "-i", "{in}"};
    // Collected apart because ffmpeg's output options must follow all the inputs, and two more
    // inputs may still be added.
    juce::StringArray layout {"-map", "0:a"};

    // A chapter end of 0 or less makes a plain file without chapters, title or cover.
    if (chapterEndSeconds > 0.0)
    {
        // The metadata counts in milliseconds: an end of 10.5 seconds is written as 10500. The
        // first chapter takes 0 to 2000, so the end has to lie beyond 2 seconds for the second to
        // have a length.
        const auto endMs = juce::String (juce::roundToInt (chapterEndSeconds * 1000.0));
        const auto chapters = juce::String (";FFMETADATA1\ntitle=Fixture book\n"
                                            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=Opening\n"
                                            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=")
                              + endMs + "\ntitle=Chapter One\n";
        // The file's hashed path becomes part of the command, so different chapters also give the
        // audio fixture a different key.
        const auto metadata = bytes ("chapters-" + endMs + ".txt",
                                     juce::MemoryBlock (chapters.toRawUTF8(), chapters.getNumBytesAsUTF8()));
        const auto cover = make ("cover.png", {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               "color=c=0x336699:s=64x64", "-frames:v", "1", "{out}"});
        command.addArray ({"-i", metadata.getFullPathName(), "-i", cover.getFullPathName()});
        // Inputs are numbered from 0 in the order given: the audio is 0, the metadata 1 and the
        // cover 2. Adding another input before these would shift the numbers used here.
        layout.addArray ({"-map", "2:v", "-map_metadata", "1", "-map_chapters", "1", "-c:v", "png", "-disposition:v",
                          "attached_pic"});
    }

    command.addArray (layout);
    command.addArray ({"-c:a", "aac", "-b:a", juce::String (kbps) + "k"});
    command.addArray (encoderOptions);
    // The bitexact flags keep details that vary between library builds out of the file, and "-f
    // mp4" sets the container whatever the name's extension.
    command.addArray ({"-fflags", "+bitexact", "-flags:a", "+bitexact", "-f", "mp4", "{out}"});
    return encode (name, source, command);
}

juce::File ffmpegDecoded (const juce::String& name, const juce::File& source)
{
    // Mapping only the first audio stream leaves out a cover picture, and 32-bit float samples
    // avoid rounding to integers.
    return encode (name, source,
                   {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", "{in}", "-map", "0:a:0", "-c:a", "pcm_f32le",
                    "-fflags", "+bitexact", "{out}"});
}

// Writes the plain 44-byte header by hand, followed by the samples bit for bit. The vector should
// hold whole frames, and its size in bytes must fit the header's 32-bit fields.
juce::File floatWav (const juce::String& name, int sampleRate, int channels, const std::vector<float>& interleaved)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (juce::uint32) (interleaved.size() * sizeof (float));
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44: four stereo frames are
    // 32 data bytes and give 68.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort ((short) channels);
    out.writeInt (sampleRate);
    // Bytes per second, then bytes per frame below: 44100 Hz stereo gives 352800 and 8.
    out.writeInt (sampleRate * channels * 4);
    out.writeShort ((short) (channels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);

    for (auto v : interleaved)
        out.writeFloat (v);

    return bytes (name, out.getMemoryBlock());
}

juce::File bytes (const juce::String& name, const juce::MemoryBlock& content)
{
    // The key holds the complete content, so the same name with other bytes gets another file.
    const auto target = keyedFile (name,
                                   juce::String ((juce::int64) content.getSize()) + ":" + content.toBase64Encoding());

    if (! target.existsAsFile())
    {
        const auto scratch = privateFile (target);

        // An empty fixture needs create(), because replaceWithData with no bytes deletes the file
        // instead of writing one.
        const bool written = content.getSize() > 0 ? scratch.replaceWithData (content.getData(), content.getSize())
                                                   : scratch.create().wasOk();

        if (! written || ! putInPlace (scratch, target))
        {
            scratch.deleteFile();
            ADD_FAILURE() << "fixture " << name << " could not be written";
        }
    }

    return target;
}

juce::File randomBytes (const juce::String& name, size_t size, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock content (size);
    auto* data = static_cast<uint8_t*> (content.getData());

    for (size_t i = 0; i < size; ++i)
        data[i] = (uint8_t) random.nextInt (256);

    return bytes (name, content);
}

juce::MemoryBlock read (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return content;
}

// Not cached: the tool runs on every call. Success without any output looks the same as a failure.
juce::String runTool (const juce::StringArray& command)
{
    juce::ChildProcess tool;

    if (! tool.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    auto output = tool.readAllProcessOutput();
    return tool.waitForProcessToFinish (120000) && tool.getExitCode() == 0 ? output : juce::String();
}

double soxStat (const juce::File& file, const juce::String& key)
{
    // sox prints these statistics to standard error, which runTool collects along with standard
    // output.
    const auto output = runTool ({"sox", file.getFullPathName(), "-n", "stats"});

    for (auto line : juce::StringArray::fromLines (output))
    {
        if (! line.startsWith (key))
            continue;

        // The key can contain spaces itself, as "RMS lev dB" does, so it is cut off before
        // splitting. The first number left is the overall column; with several channels, one
        // column per channel follows it.
        const auto values = juce::StringArray::fromTokens (line.substring (key.length()), " ", "");
        auto cleaned = values;
        cleaned.removeEmptyStrings();

        if (! cleaned.isEmpty())
            return cleaned[0].getDoubleValue();
    }

    // Also reached when sox failed, as its empty output has no matching line. Ordered and equality
    // comparisons with NaN are false, so a missing value cannot pass for a measured one.
    return std::numeric_limits<double>::quiet_NaN();
}
} // namespace Fixtures
