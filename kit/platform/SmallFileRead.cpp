#include "kit/platform/SmallFileRead.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tal::platform
{
namespace
{
    bool isSmallRegular (const struct stat& info, size_t maximumBytes)
    {
        return S_ISREG (info.st_mode) && info.st_size >= 0 && (juce::uint64) info.st_size <= maximumBytes;
    }

    bool readAll (int fd, size_t maximumBytes, juce::MemoryBlock& bytes)
    {
        char buffer[16384];

        for (;;)
        {
            const auto got = read (fd, buffer, sizeof (buffer));

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                return false;

            if (got == 0)
                return true;

            // A file that grows while it is read is held to the same limit.
            if (bytes.getSize() + (size_t) got > maximumBytes)
                return false;

            bytes.append (buffer, (size_t) got);
        }
    }
} // namespace

bool readSmallRegularFile (const juce::File& file, size_t maximumBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();
    const auto* path = file.getFullPathName().toRawUTF8();
    struct stat info
    {
    };

    // Checked before opening, so that no pipe or device is ever opened, and again on what
    // was opened, in case the path changed in between.
    if (stat (path, &info) != 0 || ! isSmallRegular (info, maximumBytes))
        return false;

    const auto fd = open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto ok = fstat (fd, &info) == 0 && isSmallRegular (info, maximumBytes) && readAll (fd, maximumBytes, bytes);
    close (fd);

    if (! ok)
        bytes.reset();

    return ok;
}
} // namespace tal::platform
