/*
 * Asks stat for the modification time on Linux and BSD, and juce::File on other platforms.
 */
#include "kit/platform/FileTimes.h"

#include "kit/platform/CheckedJuceVersion.h"

#if JUCE_LINUX || JUCE_BSD
#include <sys/stat.h>
#endif

static_assert (tal::platform::isCheckedJuceVersion, "recheck what kit/platform/CheckedJuceVersion.h lists");

namespace tal::compat
{
juce::int64 lastWriteMillis (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD
    struct stat info
    {
    };

    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    // Widened to 64 bits before multiplying; the nanoseconds are cut, not rounded, so 5 s and
    // 1999999 ns give 5001.
    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
#else
    return file.existsAsFile() ? file.getLastModificationTime().toMilliseconds() : 0;
#endif
}
} // namespace tal::compat
