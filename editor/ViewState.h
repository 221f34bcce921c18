#pragma once

#include "engine/FileResult.h"
#include "engine/MeasurementRecord.h"

/** What the editor shows, built afresh for each use from the processor's results or the
    selected file. It holds its own copies (histories shared), so it stays valid while the
    processor and the batch move on. */
struct ViewState
{
    ResultSnapshot shown;    // what the cards, verdict, advice and status line show
    ResultSnapshot previous; // while a take of the shown kind runs: the last finished one
    bool hasLive = false;    // `shown` is the take being measured
    bool exportView = true;  // the processor view is Last export
    bool filesView = false;
    FileResult header; // the file facts of the shown file or part (header fields only)
    juce::String fileName;
    juce::String error;
    int fileIndex = -1;
    int fileCount = 0;
    float progress = 0.0f;
    bool pending = false;
    ResultSnapshot whole; // the selected file's whole-file result, even while a part is shown
    FileResult wholeHeader;
    bool partActive = false;
    bool partRunning = false;
    float partStart = 0.0f;
    float partEnd = 0.0f;
};
