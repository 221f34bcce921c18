// Developers' tool: the built Lectomat.vst3 in JUCE's VST3 hosting, as in the host test,
// with the plug-in's editor in a window, and the process's CPU time measured.
//
//     lectomat-host BUNDLE CHAPTER idle SECONDS
//         renders the chapter offline (a finished export), opens the editor and, with the
//         host stopped, measures the CPU used over SECONDS.
//     lectomat-host BUNDLE CHAPTER live SECONDS
//         plays the chapter (looped) into the plug-in at real-time pace from an audio
//         thread, one long take, and measures the CPU used over SECONDS with the editor
//         closed, then open, three times over.
//
// Prints one JSON line; CPU is CPU time over wall time, in fractions of one core.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace
{
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double wallSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

struct PlayHead : juce::AudioPlayHead
{
    std::atomic<int64_t> position {0};
    std::atomic<bool> playing {false};
    double rate = 44100.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position.load());
        info.setTimeInSeconds ((double) position.load() / rate);
        info.setIsPlaying (playing.load());
        return info;
    }
};

juce::AudioBuffer<float> readStereo (const juce::File& file, double& rate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;

    if (reader != nullptr && reader->lengthInSamples > 0)
    {
        audio.setSize (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        rate = reader->sampleRate;
    }

    return audio;
}

void copyBlock (const juce::AudioBuffer<float>& audio, int64_t position, juce::AudioBuffer<float>& block)
{
    const auto length = audio.getNumSamples();

    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        const auto source = (int) ((position + i) % length);

        for (int ch = 0; ch < 2; ++ch)
            block.setSample (ch, i, audio.getSample (ch, source));
    }
}

/** Feeds blocks to the plug-in at real-time pace, as a host's audio callback does. */
class AudioThread : public juce::Thread
{
public:
    AudioThread (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& a, PlayHead& h, int size)
        : juce::Thread ("audio")
        , plugIn (p)
        , audio (a)
        , head (h)
        , blockSize (size)
    {
    }

    void run() override
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> ((double) blockSize / head.rate);
        auto next = std::chrono::steady_clock::now();
        int64_t position = 0;

        while (! threadShouldExit())
        {
            copyBlock (audio, position, block);
            head.position = position;
            head.playing = true;
            plugIn.processBlock (block, midi);
            position += blockSize;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    }

private:
    juce::AudioPluginInstance& plugIn;
    const juce::AudioBuffer<float>& audio;
    PlayHead& head;
    int blockSize;
};

// An offline bounce of the chapter, so the plug-in holds a finished export.
void render (juce::AudioPluginInstance& plugIn, const juce::AudioBuffer<float>& audio, PlayHead& head, int blockSize)
{
    plugIn.setNonRealtime (true);
    plugIn.prepareToPlay (head.rate, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int64_t start = 0; start + blockSize <= audio.getNumSamples(); start += blockSize)
    {
        copyBlock (audio, start, block);
        head.position = start;
        head.playing = true;
        plugIn.processBlock (block, midi);
    }

    head.playing = false;
    block.clear();
    plugIn.processBlock (block, midi);
    plugIn.releaseResources();
}
} // namespace

/** A JUCE application, as a host is: JUCE then takes X errors as a host does. */
class HostTool : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "lectomat-host"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();

        if (args.size() != 4 || (args[2] != "idle" && args[2] != "live") || args[3].getIntValue() <= 0)
            return fail ("usage: lectomat-host BUNDLE CHAPTER idle|live SECONDS");

        seconds = args[3].getIntValue();
        audio = readStereo (juce::File (args[1]), head.rate);

        if (audio.getNumSamples() == 0)
            return fail ("lectomat-host: cannot read the chapter");

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, args[0]);
        juce::String error;

        if (types.size() == 1)
            plugIn = format.createInstanceFromDescription (*types[0], head.rate, blockSize, error);

        if (plugIn == nullptr)
            return fail ("lectomat-host: cannot load the plug-in " + error);

        plugIn->setPlayHead (&head);

        if (args[2] == "idle")
            startIdle();
        else
            startLive();
    }

    void shutdown() override
    {
        if (audioThread != nullptr)
            audioThread->stopThread (2000);

        audioThread.reset();
        window.reset();

        if (plugIn != nullptr)
        {
            plugIn->releaseResources();
            plugIn->setPlayHead (nullptr);
        }

        plugIn.reset();
    }

private:
    void fail (const juce::String& message)
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        setApplicationReturnValue (1);
        quit();
    }

    void openEditor()
    {
        window = std::make_unique<juce::DocumentWindow> ("Lectomat in a host", juce::Colours::black,
                                                         juce::DocumentWindow::closeButton);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (plugIn->createEditorIfNeeded(), true);
        window->centreWithSize (window->getWidth(), window->getHeight());
        window->setVisible (true);
    }

    // Render, let the plug-in's timer commit the export, open the editor, let it settle,
    // then measure with nothing playing.
    void startIdle()
    {
        render (*plugIn, audio, head, blockSize);

        juce::Timer::callAfterDelay (1000, [this] { openEditor(); });
        juce::Timer::callAfterDelay (4000, [this] { beginPhase(); });
        juce::Timer::callAfterDelay (4000 + seconds * 1000,
                                     [this]
                                     {
                                         const auto used = endPhase();
                                         std::printf ("{\"mode\": \"idle\", \"seconds\": %d, \"cpu\": %.6f}\n", seconds,
                                                      used);
                                         std::fflush (stdout);
                                         quit();
                                     });
    }

    // One real-time take throughout; the editor closed, open, closed, open, each phase
    // measured after a second of settling.
    void startLive()
    {
        plugIn->setNonRealtime (false);
        plugIn->prepareToPlay (head.rate, blockSize);
        audioThread = std::make_unique<AudioThread> (*plugIn, audio, head, blockSize);
        audioThread->startThread (juce::Thread::Priority::highest);
        runLivePhase (0);
    }

    void runLivePhase (int phase)
    {
        if (phase == livePhases)
        {
            juce::String alone, shown, added;

            for (int i = 0; i < livePhases; i += 2)
            {
                const auto* separator = i == 0 ? "" : ", ";
                alone << separator << juce::String (cpu[i], 6);
                shown << separator << juce::String (cpu[i + 1], 6);
                added << separator << juce::String (cpu[i + 1] - cpu[i], 6);
            }

            std::printf ("{\"mode\": \"live\", \"seconds\": %d, \"alone\": [%s], \"withEditor\": [%s], "
                         "\"added\": [%s]}\n",
                         seconds, alone.toRawUTF8(), shown.toRawUTF8(), added.toRawUTF8());
            std::fflush (stdout);
            quit();
            return;
        }

        if (phase % 2 == 1)
            openEditor();
        else
            window.reset();

        juce::Timer::callAfterDelay (1000, [this] { beginPhase(); });
        juce::Timer::callAfterDelay (1000 + seconds * 1000,
                                     [this, phase]
                                     {
                                         cpu[phase] = endPhase();
                                         runLivePhase (phase + 1);
                                     });
    }

    void beginPhase()
    {
        cpuAtStart = processCpuSeconds();
        wallAtStart = wallSeconds();
    }

    double endPhase() const { return (processCpuSeconds() - cpuAtStart) / (wallSeconds() - wallAtStart); }

    static constexpr int blockSize = 512;
    int seconds = 0;
    PlayHead head;
    juce::AudioBuffer<float> audio;
    std::unique_ptr<juce::AudioPluginInstance> plugIn;
    std::unique_ptr<juce::DocumentWindow> window;
    std::unique_ptr<AudioThread> audioThread;
    double cpuAtStart = 0.0, wallAtStart = 0.0;
    static constexpr int livePhases = 6; // closed, open, three times over
    double cpu[livePhases] {};
};

START_JUCE_APPLICATION (HostTool)
