#include "engine/Report.h"

#include <cstdio>

#include "engine/TextHelpers.h"

namespace
{
constexpr int32_t stateChecking = 1, stateDone = 2, stateUnreadable = 3;

// Written by hand rather than through strftime, whose month names follow the C locale.
const char* const monthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

juce::String twoDigits (int n) { return juce::String (n).paddedLeft ('0', 2); }

juce::String plural (int n, const char* one, const char* many) { return juce::String (n) + (n == 1 ? one : many); }

juce::String countsLine (const FilesSummary& s)
{
    int pass = 0, fix = 0;

    for (size_t i = 0; i < s.entries.size(); ++i)
        if (s.entries[i].state == stateDone)
            ++(s.adviceByEntry[i].countFailed() == 0 ? pass : fix);

    auto line = plural ((int) s.entries.size(), " file: ", " files: ") + juce::String (pass) + " pass, "
                + juce::String (fix) + " to fix.";

    int odd = 0;

    for (const auto& note : s.mismatchByEntry)
        if (note.isNotEmpty())
            ++odd;

    if (odd > 0)
        line << " " << plural (odd, " file is", " files are") << " made differently from the rest (most are "
             << joinWithDots (s.commonSignature) << "): every file should be the same.";
    else if (pass + fix >= 2)
        line << " Every file is made the same way: " << joinWithDots (s.commonSignature) << ".";

    return line + "\n";
}

juce::String fileBlock (const FilesSummary& s, size_t i)
{
    const auto& entry = s.entries[i];
    auto text = "\n" + printableName (fileNameOfPath (entry.file)) + ": ";

    if (entry.state == stateUnreadable)
        return text + "couldn't read it\n";

    if (entry.state != stateDone)
        return text + "still checking\n";

    const auto& advice = s.adviceByEntry[i];
    const auto& r = entry.result.record;
    const auto failed = advice.countFailed();

    text << (failed == 0 ? juce::String ("PASS") : juce::String (failed) + " TO FIX") << "\n";
    text << "  " << formatRoundedDuration (r.seconds) << ", level " << formatSignedDb (r.rms) << ", peak "
         << formatSignedDb (r.peak) << ", noise " << (r.noiseGated ? juce::String ("silent") : formatSignedDb (r.noise))
         << "\n  " << describeFormat (entry.result) << "\n";

    if (s.mismatchByEntry[i].isNotEmpty())
        text << "  Doesn't match the other files: " << s.mismatchByEntry[i] << ".\n";

    for (const auto& item : advice.items)
        if (item.kind != AdviceKind::pass)
            text << (item.kind == AdviceKind::caution ? "  Advice: " : "  Fix: ") << item.title << "\n";

    return text;
}
} // namespace

juce::String buildReport (const FilesSummary& summary, const juce::Time& now)
{
    jassert (summary.adviceByEntry.size() == summary.entries.size());
    jassert (summary.mismatchByEntry.size() == summary.entries.size());

    auto report = "Lectomat report, " + reportDate (now) + "\n" + countsLine (summary);

    for (size_t i = 0; i < summary.entries.size(); ++i)
        report += fileBlock (summary, i);

    return report + "\nChecked against ACX's published audio requirements. ACX's reviewers also listen.\n";
}

juce::String reportDate (const juce::Time& now)
{
    return juce::String (now.getDayOfMonth()) + " " + monthNames[now.getMonth()] + " " + juce::String (now.getYear());
}

juce::String defaultReportName (const juce::Time& now)
{
    return "Lectomat report " + juce::String (now.getYear()) + "-" + twoDigits (now.getMonth() + 1) + "-"
           + twoDigits (now.getDayOfMonth()) + ".txt";
}

juce::File reportFileFor (const juce::File& chosen)
{
    return chosen.hasFileExtension ("txt") ? chosen : chosen.withFileExtension ("txt");
}

bool writeReportFile (const juce::File& target, const juce::String& report)
{
    const auto bytes = report.replace ("\r\n", "\n").replace ("\n", "\r\n").toStdString();
    // A short hidden name of its own in the target's folder: one made from the target's
    // name would be 14 bytes longer and could pass the file system's 255-byte limit.
    juce::TemporaryFile temp (
        target,
        target.getParentDirectory().getNonexistentChildFile (
            ".lectomat-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), ".tmp", false));

    {
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk())
            return false;

        // A full disk can cut the file short without the stream saying so at its last
        // flush, so the size on disk is checked too: a partial report never replaces the
        // old file.
        auto ok = out.write (bytes.data(), bytes.size());
        out.flush();

        if (! ok || ! out.getStatus().wasOk())
            return false;
    }

    if (temp.getFile().getSize() != (juce::int64) bytes.size())
        return false;

    // Not TemporaryFile::overwriteTargetFileWithTemporary: when a rename fails it deletes
    // the target and copies over it, and that copy can fail half-way on the full disk that
    // made the rename fail. A rename either replaces the target whole or leaves it alone.
    return std::rename (temp.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}
