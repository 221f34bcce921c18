#pragma once

#include "engine/FileType.h"
#include "engine/MeasurementRecord.h"

/** One checked file or part of a file. */
struct FileResult
{
    FileType type = FileType::none;
    juce::String fileName;
    float sampleRate = 0.0f;
    int32_t channels = 0;
    int32_t minKbps = 0;     // MP3 only
    int32_t maxKbps = 0;     // MP3 only
    bool cbr = false;        // MP3 only
    float partStart = -1.0f; // -1 = whole file
    float partEnd = -1.0f;
    MeasurementRecord record;
    std::shared_ptr<const Lectomat::History> history;
    juce::String error; // empty = measured

    /** Copies the file's description (type, name, format, part range) and nothing else. */
    void copyHeader (const FileResult& other);
};
