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
} // namespace Lectomat::Platform
