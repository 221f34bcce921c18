/*
 * Copies a result's descriptive fields one by one, so the target keeps its own measurements,
 * history and error.
 */
#include "engine/FileResult.h"

void FileResult::copyHeader (const FileResult& other)
{
    type = other.type;
    fileName = other.fileName;
    sampleRate = other.sampleRate;
    channels = other.channels;
    minKbps = other.minKbps;
    maxKbps = other.maxKbps;
    cbr = other.cbr;
    partStart = other.partStart;
    partEnd = other.partEnd;
}
