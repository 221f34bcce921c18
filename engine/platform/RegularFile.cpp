/*
 * Asks the system's stat afresh on each call and opens no file.
 */
#include "engine/platform/RegularFile.h"

#include <sys/stat.h>

namespace Lectomat::Platform
{
bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::int64 lastWriteMillis (const juce::File& file)
{
    struct stat info
    {
    };

    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    // Nanoseconds are cut, not rounded, to milliseconds: 5 s and 1999999 ns give 5001.
    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
}
} // namespace Lectomat::Platform
