#pragma once

#include <juce_core/juce_core.h>

namespace tal::platform
{
/** Reads the whole of a regular file of at most `maximumBytes` into `bytes`. False, with
    `bytes` empty, for anything else: no such file, a folder, a named pipe or a device
    (opening a pipe for reading waits for a writer, a device can be read for ever), a file
    that is or grows larger than the limit, or a failed read. [any thread] */
bool readSmallRegularFile (const juce::File& file, size_t maximumBytes, juce::MemoryBlock& bytes);
} // namespace tal::platform
