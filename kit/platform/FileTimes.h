#pragma once

#include <juce_core/juce_core.h>

namespace tal::compat
{
/** A file's last-write time in milliseconds since 1970 (UTC), 0 when there is no such
    file. This JUCE's File::getLastModificationTime drops the milliseconds on Linux, so
    two writes within one second would look alike. [any thread] */
juce::int64 lastWriteMillis (const juce::File& file);
} // namespace tal::compat
