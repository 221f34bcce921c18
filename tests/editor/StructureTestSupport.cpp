/*
 * Waits on the editor and the batch by running the message loop up to a time limit, and writes the
 * tone files that tests hand to them.
 */
#include "tests/editor/StructureTestSupport.h"

#include "tests/editor/PanelTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace structuretest
{
bool waitForAdds (LectomatEditor& editor)
{
    return paneltest::pumpUntil ([&] { return editor.pendingAdds == 0; }, 20000);
}

bool waitUntilChecked (const LectomatProcessor& processor)
{
    return paneltest::pumpUntil (
        [&]
        {
            const auto entries = processor.batch.snapshot();
            // An empty snapshot also passes, so wait for the adds first.
            return std::all_of (entries.begin(), entries.end(), [] (const auto& e) { return e.state >= 2; });
        },
        60000);
}

juce::File writeTone (const juce::File& file, double seconds, float amplitude)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();

    const double rate = 44100.0;
    const auto frames = (int) (seconds * rate);
    juce::AudioBuffer<float> audio (1, frames);

    for (int i = 0; i < frames; ++i)
        audio.setSample (0, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));

    // Without a writer the unique_ptr still frees the stream, and the path is returned all the
    // same: callers get no error.
    if (writer != nullptr)
    {
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }

    return file;
}
} // namespace structuretest
