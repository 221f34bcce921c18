#pragma once

#include <vector>

#include "engine/Advice.h"
#include "engine/FileBatch.h"

/** A batch snapshot judged as a whole: each file's advice, the format most of the checked
    files share, and for each file how it differs from that format. The files panel shows
    it and the report is written from it, so the files are judged once per snapshot. */
struct FilesSummary
{
    std::vector<Lectomat::FileBatch::Entry> entries; // the snapshot, in batch order
    int32_t selectedIndex = 0;                       // the file open in the editor
    std::vector<AdviceResult> adviceByEntry;         // one per entry; empty unless the entry is done
    std::vector<juce::String> mismatchByEntry;       // one per entry; empty when it matches or was not compared
    juce::StringArray commonSignature;               // at least four fields; empty when no file counted
};

/** Judges every done entry, finds the most common format signature among the done
    whole-file results (the first to reach the highest count wins a tie) and, when two or
    more counted, notes each counted file's differences from it. [message thread] */
FilesSummary summariseFiles (std::vector<Lectomat::FileBatch::Entry> entries, int32_t selectedIndex);

/** The four fields files of one book must share: type name, MP3 bit rate ("192 kbps CBR",
    "VBR" or empty), sample rate in kHz (or empty), "mono" or "stereo" (or empty). [any thread] */
juce::StringArray formatSignature (const FileResult& result);

/** The non-empty strings joined with " · " (a space, U+00B7, a space). [any thread] */
juce::String joinWithDots (const juce::StringArray& parts);

/** The file name of a full path: what follows its last path separator, the whole path
    when it has none. [any thread] */
juce::String fileNameOfPath (const juce::String& path);

/** A file name safe to put in a line of text: every control character, line or paragraph
    separator and bidirectional formatting mark becomes U+FFFD, so a hostile name can
    neither break a line nor reorder the text around it. [any thread] */
juce::String printableName (const juce::String& name);
