// The host's saved state: any bytes given to setStateInformation are restored or ignored,
// and what is restored saves and restores again without change. Among the seeds are states
// with thousands of attributes or children (fuzz/state_seeds.py writes them).
#include "plugin/LectomatProcessor.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Made once and kept to the end: JUCE's shutdown must not run from static destructors
// in an order it does not expect.
LectomatProcessor& processor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new LectomatProcessor();
    juce::ignoreUnused (juce);
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();

    // An exact-size copy, so reading past the end is caught.
    std::vector<uint8_t> bytes (data, data + size);
    p.setStateInformation (bytes.data(), (int) bytes.size());

    juce::MemoryBlock first;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());

    juce::MemoryBlock second;
    p.getStateInformation (second);

    if (first != second)
        __builtin_trap();

    return 0;
}
