/*
 * Asks stat about the path without opening it; a path that stat fails on counts as not regular.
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
} // namespace Lectomat::Platform
