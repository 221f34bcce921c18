#pragma once

#include <atomic>
#include <cstdint>

/** The output meter's values as the audio thread publishes them. Each value is one
    lock-free word written with relaxed order; a reader may see two blocks mixed, which
    only shows for one repaint.
*/
struct MeterLevels
{
    // Before the first block every level reads as nothing measured, as a silent block
    // would publish it; zeros would show as held peaks at full scale.
    std::atomic<float> rms[2] {-100.0f, -100.0f};  // dB, left then right
    std::atomic<float> peak[2] {-100.0f, -100.0f}; // dB
    std::atomic<float> held[2] {-100.0f, -100.0f}; // dB
    std::atomic<int32_t> channels {0};
    std::atomic<uint32_t> audioAt {0}; // juce::Time::getMillisecondCounter at the last block with channels, 0 = never
};

/** What the editor takes from MeterLevels. */
struct MeterReading
{
    float rms[2] {};
    float peak[2] {};
    float held[2] {};
    int32_t channels = 0;
    bool active = false; // audio came less than 300 ms ago
};
