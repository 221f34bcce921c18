/*
 * Judges a batch snapshot file by file and then compares the files' formats. summariseFiles first
 * builds advice for the done entries, then counts the signatures of the done whole-file results to
 * find the commonest, and last sets each counted file against it through differences. That
 * comparison goes field by field, so it relies on formatSignature giving its fields in a fixed
 * order. The other functions prepare names and joined text for display.
 */
#include "engine/FilesSummary.h"

#include <map>

#include "engine/TextHelpers.h"

namespace
{
// Must stay equal to the done value of FileBatch::Entry::state.
constexpr int32_t stateDone = 2;

// A done whole-file result: only these are counted and compared, a part is not a file.
bool counts (const Lectomat::FileBatch::Entry& entry)
{
    const auto& r = entry.result;
    // The default range of -1 to -1 fails this test, and so does an empty or reversed range; both
    // count as a whole file.
    const auto isPart = r.partStart >= 0.0f && r.partStart < r.partEnd;
    return entry.state == stateDone && ! isPart;
}

juce::String differences (const juce::StringArray& mine, const juce::StringArray& common)
{
    juce::StringArray notes;

    // The fields are type, bit rate, sample rate and channels. A VBR file among 192 kbps CBR ones
    // gives "VBR, not 192 kbps CBR".
    for (int k = 0; k < 4; ++k)
    {
        const auto& a = mine[k];
        const auto& b = common[k];

        if (a == b)
            continue;

        // A WAV is not also told that it has no MP3 bit rate.
        if (k == 1 && mine[0] != common[0])
            continue;

        notes.add ((a.isEmpty() ? juce::String ("no bit rate") : a) + ", not " + (b.isEmpty() ? "none" : b));
    }

    return notes.joinIntoString ("; ");
}
} // namespace

FilesSummary summariseFiles (std::vector<Lectomat::FileBatch::Entry> entries, int32_t selectedIndex)
{
    FilesSummary summary;
    summary.entries = std::move (entries);
    summary.selectedIndex = selectedIndex;

    const auto n = summary.entries.size();
    // Every entry gets a slot, done or not, so one index fits all three vectors.
    summary.adviceByEntry.resize (n);
    summary.mismatchByEntry.resize (n);

    for (size_t i = 0; i < n; ++i)
    {
        const auto& e = summary.entries[i];

        // A done part result gets advice too, although it is left out of the comparison below.
        if (e.state == stateDone)
            summary.adviceByEntry[i] = buildAdvice (e.result.record, e.result.history.get(), &e.result);
    }

    std::map<juce::String, int> countByKey;
    int highest = 0, counted = 0;

    for (const auto& e : summary.entries)
    {
        if (! counts (e))
            continue;

        ++counted;
        const auto signature = formatSignature (e.result);
        const auto count = ++countByKey[signature.joinIntoString ("|")];

        // For signatures A, B, B, A the second B sets the highest count to 2; the last A only
        // equals it, so B stays.
        if (count > highest)
        {
            highest = count;
            summary.commonSignature = signature;
        }
    }

    if (counted == 0)
        return summary;

    while (summary.commonSignature.size() < 4)
        summary.commonSignature.add ({});

    // A single counted file is its own common format, so there is nothing to compare.
    if (counted < 2)
        return summary;

    for (size_t i = 0; i < n; ++i)
        if (counts (summary.entries[i]))
            summary.mismatchByEntry[i] = differences (formatSignature (summary.entries[i].result),
                                                      summary.commonSignature);

    return summary;
}

juce::StringArray formatSignature (const FileResult& result)
{
    juce::StringArray fields;
    fields.add (typeName (result.type));

    // VBR files share one field whatever their rates, while CBR files must agree on the number.
    // The empty field keeps the later ones in position.
    if (result.type == FileType::mp3 && result.minKbps > 0)
        fields.add (result.cbr ? juce::String (result.minKbps) + " kbps CBR" : juce::String ("VBR"));
    else
        fields.add ({});

    fields.add (result.sampleRate > 0.0f ? formatKhz (result.sampleRate) : juce::String());
    fields.add (result.channels > 0 ? juce::String (result.channels == 1 ? "mono" : "stereo") : juce::String());
    return fields;
}

juce::String joinWithDots (const juce::StringArray& parts)
{
    const auto dot = " " + juce::String::charToString (0x00b7) + " ";
    juce::String text;

    for (const auto& part : parts)
        if (part.isNotEmpty())
            text += (text.isEmpty() ? juce::String() : dot) + part;

    return text;
}

juce::String fileNameOfPath (const juce::String& path)
{
    // Without a separator the search gives -1, so the substring starts at 0.
    return path.substring (path.lastIndexOfChar (juce::File::getSeparatorChar()) + 1);
}

juce::String printableName (const juce::String& name)
{
    const auto unsafe = [] (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f
               || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    };

    juce::String safe;
    safe.preallocateBytes (name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        safe += juce::String::charToString (unsafe (c) ? (juce::juce_wchar) 0xfffd : c);
    }

    return safe;
}
