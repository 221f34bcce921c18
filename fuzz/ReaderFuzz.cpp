// A file of one type (LECTOMAT_FUZZ_EXTENSION) whose bytes the fuzzer mutates: opening
// and measuring it ends in a measurement or an error text, never a crash or a hang.
#include "engine/AudioReaders.h"
#include "engine/MeasureFile.h"

#include <cmath>
#include <cstdint>
#include <unistd.h>

namespace
{
juce::File scratchFile()
{
    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("lectomat-fuzz-" + juce::String ((int) getpid())
                                                      + LECTOMAT_FUZZ_EXTENSION);
    return file;
}

bool finiteRecord (const MeasurementRecord& r)
{
    for (auto v : toValues (r))
        if (! std::isfinite (v))
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = scratchFile();

    if (! file.replaceWithData (data, size))
        return 0;

    if (auto reader = openReader (file, true))
    {
        juce::AudioBuffer<float> buffer (2, 4096);
        const auto frames = (int) juce::jmin<juce::int64> (reader->lengthInSamples, 4096);
        if (frames > 0)
            reader->read (&buffer, 0, frames, 0, true, reader->numChannels > 1);
    }

    FileResult result;
    measureFile (
        result, file, [] (float) { return true; }, 0.0, -1.0);

    if (result.error.isEmpty() && ! finiteRecord (result.record))
        __builtin_trap();

    return 0;
}
