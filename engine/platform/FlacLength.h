#pragma once

#include <juce_core/juce_core.h>

namespace Lectomat::Platform
{
/** The end, in frames, of the last FLAC frame whose header is found near the end of the
    file (the largest end among the CRC-checked headers there, so a chance match can only
    raise it); 0 when the whole file holds none, -1 when it cannot tell. JUCE 7.0.5's FLAC reader takes the length from
   the stream header and reads zeros past the real end; callers clamp the reader's length to this. [any thread]
*/
juce::int64 flacFramesPresent (const juce::File& file);
} // namespace Lectomat::Platform
