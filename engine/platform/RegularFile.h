#pragma once

#include <juce_core/juce_core.h>

namespace Lectomat::Platform
{
/** True when the path names a regular file, after following symbolic links. Anything else
    (a folder, a named pipe, a device such as /dev/zero, a socket, a dangling link) is never
    opened for reading: opening a pipe blocks until something writes to it, and a device
    can be read for ever. [any thread]
*/
bool isRegularFile (const juce::File& file);

/** The file's last-write time in milliseconds since 1970, or 0 when there is no such file.
    JUCE gives whole seconds here, and a chapter exported again within the second of its
    check, at the same size, must still tell from the old one. [any thread]
*/
juce::int64 lastWriteMillis (const juce::File& file);
} // namespace Lectomat::Platform
