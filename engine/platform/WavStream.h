#pragma once

#include "engine/platform/HeaderPatchStream.h"

namespace Lectomat::Platform
{
/** A file stream for JUCE's WAV reader that shows integer sample widths that are not whole
    bytes as their container's.

    A WAV file keeps a sample of, say, 20 bits left-justified in a container whose size the
    block align gives (3 bytes a channel here). JUCE 7.0.5 takes the frame as 20 bits wide,
    so it gets the length wrong and copies nothing at such widths; the format chunk's width
    reads as the container's (24 here), which gives exactly the file's samples. Widths that
    fit no container of 1 to 4 bytes are left as they are, for the caller to refuse.

    The format chunks are found by walking the chunk list from the file's start as JUCE does.
*/
class WavStream final : public HeaderPatchStream
{
public:
    explicit WavStream (const juce::File& file);

private:
    void findFormatChunks();
    void widenSamples (juce::InputStream& in, juce::int64 chunk);

    JUCE_DECLARE_NON_COPYABLE (WavStream)
};
} // namespace Lectomat::Platform
