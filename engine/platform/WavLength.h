#pragma once

#include <juce_core/juce_core.h>

namespace Lectomat::Platform
{
    /** Frames of audio actually present in a WAV file: the bytes from the start of its data
        chunk to the end of the file, divided by the frame size; -1 when the chunk list cannot
        be walked. JUCE 7.0.5's WAV reader takes the header's length even when the file is
        shorter and reads zeros past its end; callers clamp the reader's length to this.
        [any thread]
    */
    juce::int64 wavFramesPresent (const juce::File& file, int bytesPerFrame);
}
