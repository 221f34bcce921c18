/*
 * Drives a LectomatProcessor with generated audio and checks what it reports about itself, which
 * channel layouts it takes, how it divides audio into takes, what its meter shows and how results
 * are handed over. A Host feeds blocks to processBlock, and pollResults then moves what the audio
 * side left into live, lastPlayback or lastExport. With 48 kHz and 480 frames a block is 10 ms, so
 * play (60) is 0.6 s. The time passed to pollResults is the test's own clock, which decides when a
 * stalled take is committed.
 */
#include <gtest/gtest.h>

#include "tests/plugin/LectomatProcessorTestHost.h"

#include <limits>
#include <thread>

using ProcessorTestHost::Host;
using ProcessorTestHost::silence;
using ProcessorTestHost::sine;

//==============================================================================
TEST (LectomatProcessor, NewProcessorDescribesItself)
{
    LectomatProcessor p;
    EXPECT_EQ (p.getName(), "Lectomat");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_TRUE (p.getParameters().isEmpty());

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());

    // createEditor hands over ownership. Declared after p, the editor is deleted before the
    // processor it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    EXPECT_NE (editor, nullptr);
}

TEST (LectomatProcessor, AcceptsMonoAndStereoWithMatchingInputOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input;
        Set output;
        bool supported;
    };
    // Matching input and output is not enough: 5.1 on both sides is refused, as are the mixed mono
    // and stereo pairs and a disabled input.
    const Case cases[] {
        {Set::stereo(), Set::stereo(), true},    {Set::mono(), Set::mono(), true},
        {Set::stereo(), Set::mono(), false},     {Set::mono(), Set::stereo(), false},
        {Set::disabled(), Set::stereo(), false}, {Set::create5point1(), Set::create5point1(), false},
    };

    LectomatProcessor p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    // Here the input bus is absent from the layout, unlike the disabled bus in the table above; a
    // check that reads the first input bus has to cope with both.
    juce::AudioProcessor::BusesLayout noInputBus;
    noInputBus.outputBuses.add (Set::stereo());
    EXPECT_FALSE (p.checkBusesLayoutSupported (noInputBus));
}

//==============================================================================
TEST (LectomatProcessor, AudioPassesUnchanged)
{
    LectomatProcessor p;
    Host host (p);
    host.block (sine (0.7f), true);

    // The host started at position 0, so frame i of the signal is sample i of the buffer. The same
    // function gives the same float again, which is why the comparison can be exact.
    for (int i = 0; i < host.blockLength; ++i)
        ASSERT_EQ (host.buffer.getSample (1, i), sine (0.7f) (i, 1));
}

TEST (LectomatProcessor, StopAndStartGiveConsecutiveTakes)
{
    LectomatProcessor p;
    Host host (p);

    host.play (60);
    host.stop();
    // Finished values wait until this poll; 60 blocks of 480 frames are 28,800 frames, or 0.6 s.
    p.pollResults (1.0);
    EXPECT_EQ (p.lastPlayback.record.pass, 1);
    EXPECT_EQ (p.lastPlayback.record.kind, 1);
    EXPECT_TRUE (p.lastPlayback.record.finished);
    EXPECT_NEAR (p.lastPlayback.record.seconds, 0.6f, 1.0e-5f);
    EXPECT_EQ (p.lastSource, 1);

    // The block sent by stop() did not move the position, so this take starts at frame 28,800,
    // which is the 0.6 s expected in startSeconds.
    host.play (70);
    host.stop();
    p.pollResults (2.0);
    EXPECT_EQ (p.lastPlayback.record.pass, 2);
    EXPECT_NEAR (p.lastPlayback.record.seconds, 0.7f, 1.0e-5f);
    EXPECT_NEAR (p.lastPlayback.record.startSeconds, 0.6f, 1.0e-5f); // where the second take began
}

TEST (LectomatProcessor, SeekOverToleranceSplitsTheTake)
{
    struct Case
    {
        int64_t jump;
        bool splits;
    };
    // The tolerance is 2048 frames in both directions and includes the limit itself: 2048 goes on
    // with the take, 2049 starts another.
    const Case cases[] {{2048, false}, {-2048, false}, {2049, true}, {-2049, true}, {96000, true}};

    for (const auto& c : cases)
    {
        LectomatProcessor p;
        Host host (p);
        // A start well above zero keeps the position positive after the backward jumps.
        host.position = 200000;

        host.play (60);
        // After play() the position is already where the next block is expected, so the jump is
        // exactly the deviation the processor sees.
        host.position += c.jump;
        host.play (1);
        p.pollResults (1.0);

        if (c.splits)
        {
            // The first take was finished at the jump and the next began with that block.
            EXPECT_EQ (p.takeCounter, 2) << c.jump;
            EXPECT_EQ (p.lastPlayback.record.pass, 1) << c.jump;
            EXPECT_NEAR (p.lastPlayback.record.seconds, 0.6f, 1.0e-5f) << c.jump;
            EXPECT_EQ (p.live.record.pass, 2) << c.jump;
            EXPECT_FALSE (p.live.record.finished) << c.jump;
        }
        else
        {
            EXPECT_EQ (p.takeCounter, 1) << c.jump;
            EXPECT_EQ (p.lastPlayback.record.kind, 0) << c.jump;
            EXPECT_NEAR (p.live.record.seconds, 0.61f, 0.031f) << c.jump; // live values go out every 30 ms
        }
    }
}

TEST (LectomatProcessor, SwitchingBetweenRealtimeAndOfflineSplitsTheTake)
{
    LectomatProcessor p;
    Host host (p);

    host.play (60);
    // No stop comes between the two parts and the position runs on, so the change of mode alone
    // has to end the first take. Were the parts joined, the export would last 1.4 s instead of 0.8
    // s.
    p.setNonRealtime (true);
    host.play (80);
    host.stop();
    p.pollResults (1.0);

    EXPECT_EQ (p.takeCounter, 2);
    EXPECT_EQ (p.lastExport.record.pass, 2);
    EXPECT_NEAR (p.lastExport.record.seconds, 0.8f, 1.0e-5f);
}

TEST (LectomatProcessor, OfflineBounceWithoutPlayingEndsOnRepeatedPosition)
{
    LectomatProcessor p;
    p.setNonRealtime (true);
    Host host (p);

    // Offline, a moving position is enough to start and keep a take although the play head says it
    // is not playing.
    host.renderWithoutPlaying (150);
    EXPECT_TRUE (p.takeActive);
    EXPECT_EQ (p.takeCounter, 1);

    // The position now equals that of the previous block. For a host that does not report playing
    // this is the sign that the bounce is over, and the repeated block does not count towards the
    // 1.5 s.
    host.repeatPosition();
    EXPECT_FALSE (p.takeActive);

    p.pollResults (1.0);
    EXPECT_EQ (p.lastExport.record.kind, 2);
    EXPECT_EQ (p.lastExport.record.pass, 1);
    EXPECT_NEAR (p.lastExport.record.seconds, 1.5f, 1.0e-5f);
    EXPECT_EQ (p.lastSource, 2);
}

TEST (LectomatProcessor, OfflineHostThatReportedPlayingEndsWhenPlayingStops)
{
    LectomatProcessor p;
    p.setNonRealtime (true);
    Host host (p);

    host.play (60);
    host.renderWithoutPlaying (1); // moving, but the host has shown it reports playing
    EXPECT_FALSE (p.takeActive);
    // offlinePlayed remembers that playing was reported during this render. From then on the flag
    // outweighs the moving position, so the extra block ends the take and the length stays at 0.6
    // s.
    EXPECT_TRUE (p.offlinePlayed);

    p.pollResults (1.0);
    EXPECT_NEAR (p.lastExport.record.seconds, 0.6f, 1.0e-5f);
}

TEST (LectomatProcessor, PrepareOrReleaseDuringTakeEndsItWithItsFinishedValues)
{
    struct Case
    {
        bool offline;
        bool release; // releaseResources rather than prepareToPlay
    };

    // Runs both ways of ending a take in both modes, since an offline take goes to lastExport and
    // a realtime one to lastPlayback.
    for (const auto c : {Case {true, false}, Case {true, true}, Case {false, false}, Case {false, true}})
    {
        SCOPED_TRACE (juce::String (c.offline ? "offline" : "realtime") + (c.release ? ", released" : ", prepared"));

        // The same take ended by a block with playing off gives the reference.
        LectomatProcessor reference;
        reference.setNonRealtime (c.offline);
        Host referenceHost (reference);
        referenceHost.play (60, sine (0.3f));
        referenceHost.stop();
        reference.pollResults (1.0);
        const auto& expected = c.offline ? reference.lastExport : reference.lastPlayback;
        ASSERT_EQ (expected.record.kind, c.offline ? 2 : 1);

        LectomatProcessor p;
        p.setNonRealtime (c.offline);
        Host host (p);
        host.play (60, sine (0.3f));

        if (c.release)
            p.releaseResources();
        else
            p.prepareToPlay (48000.0, 480);

        // One tick, long before the 1.5 s of the stalled-take rule.
        p.pollResults (1.0);
        const auto& got = c.offline ? p.lastExport : p.lastPlayback;
        // Both processors got the same frames, so the values must be equal to the last bit. A
        // difference would mean that ending by prepare or release skips part of the finishing
        // work.
        EXPECT_EQ (toValues (got.record), toValues (expected.record));
        ASSERT_NE (got.history, nullptr);
        EXPECT_EQ (got.history->columns, expected.history->columns);
        EXPECT_EQ (p.lastSource, c.offline ? 2 : 1);
        EXPECT_FALSE (p.liveRunning);
        EXPECT_TRUE (p.live.record.finished);

        // The next block starts a new take.
        host.play (10);
        // The position ran on without a gap, yet the block opens take 2, because the first take
        // was closed for good and is not resumed.
        EXPECT_EQ (p.takeCounter, 2);
        p.pollResults (1.1);
        EXPECT_EQ (p.live.record.pass, 2);
        EXPECT_NEAR (p.live.record.seconds, 0.1f, 1.0e-5f);
    }
}

TEST (LectomatProcessor, PrepareWithoutATakeChangesNothing)
{
    LectomatProcessor p;
    Host host (p);
    p.prepareToPlay (44100.0, 512);
    p.releaseResources();
    p.pollResults (1.0);
    // Host has already prepared the processor once, so this covers repeated preparing at another
    // rate, and releasing, with no take to finish. An empty take must not appear and
    // resultsChanged must not move.
    EXPECT_EQ (p.takeCounter, 0);
    EXPECT_EQ (p.live.record.kind, 0);
    EXPECT_EQ (p.resultsChanged, 0);
}

TEST (LectomatProcessor, MonoLayoutMetersAndMeasuresOneChannel)
{
    LectomatProcessor p;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout is set before Host is built, because its constructor calls prepareToPlay. The
    // buffer then gets one channel to match.
    ASSERT_TRUE (p.setBusesLayout (mono));

    Host host (p, 48000.0, 480, 1);
    host.play (60, sine (0.5f));
    host.stop();
    p.pollResults (1.0);

    EXPECT_EQ (p.lastPlayback.record.channels, 1);
    EXPECT_FALSE (p.lastPlayback.record.sameChannels);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt (2), about 0.354, which is -9.03 dB.
    EXPECT_NEAR (p.lastPlayback.record.rms, -9.03f, 0.05f);

    const auto meter = p.getMeterLevels();
    EXPECT_EQ (meter.channels, 1);
    EXPECT_TRUE (meter.active);
}

TEST (LectomatProcessor, NoPlayHeadStillMeasuresNothingAndMeters)
{
    LectomatProcessor p;
    // Calls the processor directly, because a Host would install a play head.
    p.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    buffer.clear();
    juce::MidiBuffer midi;

    for (int i = 0; i < 10; ++i)
        p.processBlock (buffer, midi);

    EXPECT_FALSE (p.takeActive); // no play head: never playing
    EXPECT_EQ (p.getMeterLevels().channels, 2);
}

//==============================================================================
TEST (LectomatProcessor, MeterBeforeAnyAudioReadsAsNothingMeasured)
{
    LectomatProcessor p;
    const auto meter = p.getMeterLevels();

    for (int ch = 0; ch < 2; ++ch)
    {
        // -100 is the floor of the meter. A plain 0 would read as full scale, since the values are
        // in dB.
        EXPECT_EQ (meter.rms[ch], -100.0f);
        EXPECT_EQ (meter.peak[ch], -100.0f);
        EXPECT_EQ (meter.held[ch], -100.0f); // not a held peak at full scale
    }

    EXPECT_FALSE (meter.active);
}

TEST (LectomatProcessor, MeterAt48kHzCoversLast400msAndPeaksLast2s)
{
    LectomatProcessor p;
    Host host (p);
    // 2400 frames are 50 ms, or five host blocks, so the 400 ms window is made of eight meter
    // blocks and the 2 s window of forty.
    EXPECT_EQ (p.meterBlockLength, 2400);

    host.play (50, silence());
    auto meter = p.getMeterLevels();
    EXPECT_EQ (meter.rms[0], -100.0f);
    EXPECT_EQ (meter.peak[1], -100.0f);
    EXPECT_EQ (meter.held[0], -100.0f);

    host.play (100, sine (0.5f)); // one second: the whole 400 ms window is the sine
    meter = p.getMeterLevels();
    EXPECT_NEAR (meter.rms[0], -9.03f, 0.02f);
    EXPECT_NEAR (meter.rms[1], -9.03f, 0.02f);
    // The peak of the same sine is 20 * log10 (0.5), or -6.02 dB, about 3 dB above its RMS.
    EXPECT_NEAR (meter.peak[0], -6.02f, 0.02f);
    EXPECT_NEAR (meter.held[1], -6.02f, 0.02f);

    // The 350 ms of silence leave the oldest 50 ms of the 400 ms window filled with sine, which is
    // one meter block.
    host.play (35, silence()); // 350 ms: part of the RMS window is still the sine
    EXPECT_GT (p.getMeterLevels().rms[0], -100.0f);

    // Five more blocks push the last of the sine out of the RMS window, while the 2 s peak window
    // still contains it.
    host.play (5, silence()); // 400 ms of silence: the RMS window is empty
    meter = p.getMeterLevels();
    EXPECT_EQ (meter.rms[0], -100.0f);
    EXPECT_NEAR (meter.peak[0], -6.02f, 0.02f);

    // Together with the 35 and 5 blocks before, this makes 200 blocks, exactly 2 s of silence.
    host.play (160, silence()); // 2 s of silence: the peak window is empty too
    meter = p.getMeterLevels();
    EXPECT_EQ (meter.peak[0], -100.0f);
    EXPECT_NEAR (meter.held[0], -6.02f, 0.02f); // held until reset
}

TEST (LectomatProcessor, MeterAt44kHzUsesRoundedBlock)
{
    LectomatProcessor p;
    p.prepareToPlay (44100.0, 512);
    EXPECT_EQ (p.meterBlockLength, 2205);
    p.prepareToPlay (22050.0, 512);
    EXPECT_EQ (p.meterBlockLength, 1102); // 1102.5 rounds to even

    // A zero, negative, NaN or huge rate must still give a block of at least one frame; the meter
    // could not advance with an empty one.
    for (const double nonsense : {0.0, -48000.0, std::nan (""), 1.0e300})
    {
        p.prepareToPlay (nonsense, 512);
        EXPECT_GE (p.meterBlockLength, 1) << nonsense;
    }

    // Host prepares the processor again at 48 kHz, so this shows that the bad rates left nothing
    // behind that stops a take from starting.
    Host host (p); // and it still measures afterwards
    host.play (10);
    EXPECT_TRUE (p.takeActive);
}

TEST (LectomatProcessor, HeldPeaksResetByFlagAndByNewTake)
{
    LectomatProcessor p;
    Host host (p);

    host.play (30, sine (0.5f));
    EXPECT_NEAR (p.getMeterLevels().held[0], -6.02f, 0.02f);

    // The flag is a request that the next processed block carries out and clears again. That block
    // is silent, so the held peak falls to the floor and stays there.
    p.resetHeldPeaks = true;
    host.play (1, silence());
    EXPECT_EQ (p.getMeterLevels().held[0], -100.0f);
    EXPECT_FALSE (p.resetHeldPeaks);

    host.play (30, sine (0.5f));
    host.stop();
    EXPECT_NEAR (p.getMeterLevels().held[0], -6.02f, 0.02f);

    host.play (2, silence()); // a new take: held from its own blocks only
    EXPECT_EQ (p.getMeterLevels().held[0], -100.0f);
    // The reset did not split the first take, so the count is 2 and not 3.
    EXPECT_EQ (p.takeCounter, 2);
}

//==============================================================================
TEST (LectomatProcessorResults, ShortTakeUpdatesLiveOnly)
{
    LectomatProcessor p;
    Host host (p);

    // 0.4 s is too short to be committed. The take still finishes and gets a finish time, but it
    // shows in live alone, and lastSource stays 0.
    host.play (40);
    host.stop();
    p.pollResults (1.0);

    EXPECT_EQ (p.live.record.pass, 1);
    EXPECT_TRUE (p.live.record.finished);
    EXPECT_NEAR (p.live.record.seconds, 0.4f, 1.0e-5f);
    EXPECT_GT (p.live.finishedAt, 0);
    EXPECT_EQ (p.lastPlayback.record.kind, 0);
    EXPECT_EQ (p.lastExport.record.kind, 0);
    EXPECT_EQ (p.lastSource, 0);
    EXPECT_FALSE (p.liveRunning);
}

TEST (LectomatProcessorResults, ExportCommitsLastExportWithItsLevelMap)
{
    LectomatProcessor p;
    p.setNonRealtime (true);
    Host host (p);

    host.play (100, sine (0.9f));
    host.stop();
    const auto before = p.resultsChanged;
    p.pollResults (1.0);

    EXPECT_GT (p.resultsChanged, before);
    EXPECT_EQ (p.lastExport.record.kind, 2);
    EXPECT_TRUE (p.lastExport.record.finished);
    EXPECT_EQ (p.lastExport.record.pass, 1);
    EXPECT_FALSE (p.lastExport.record.audioSuite);
    ASSERT_NE (p.lastExport.history, nullptr);
    // One second in bins of 0.1 s gives 10 columns.
    EXPECT_EQ (p.lastExport.history->columns, 10);
    EXPECT_DOUBLE_EQ (p.lastExport.history->binSeconds, 0.1);
    // 0.9 is about -0.9 dBFS. The sine crosses the event limit in each cycle, but the unbroken
    // loud stretch counts as one event.
    EXPECT_EQ (p.lastExport.history->eventsKept, 1);
    // The map keeps peaks as linear amplitude, whereas the record's peak is in dB.
    EXPECT_NEAR (p.lastExport.history->peak[3], 0.9f, 1.0e-3f);

    // live shows the same result with its finish time.
    EXPECT_EQ (toValues (p.live.record), toValues (p.lastExport.record));
    EXPECT_EQ (p.live.finishedAt, p.lastExport.finishedAt);
    // Compares the pointers: live and lastExport refer to the same map, not to two maps with equal
    // content.
    EXPECT_EQ (p.live.history, p.lastExport.history);
    EXPECT_EQ (p.lastSource, 2);
    EXPECT_EQ (p.highestCommittedTake, 1);
    EXPECT_FALSE (p.liveRunning);

    // ...and the saved state carries it.
    juce::MemoryBlock state;
    p.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("LastExport"), nullptr);
    EXPECT_NE (xml->getChildByName ("LastExport")->getChildByName ("Map"), nullptr);
}

TEST (LectomatProcessorResults, PeakInTheLastFrameOfATakeCountsInFull)
{
    // An export of quiet sine whose very last frame is a spike: every output the spike
    // makes counts, in the finished values and in the live ones of that block.
    LectomatProcessor p;
    p.setNonRealtime (true);
    Host host (p);
    // Frame 28,799, the last of the 60 blocks. True peak is worked out between samples, so part of
    // what a spike here causes would normally come out with later frames, and no more audio
    // follows.
    const int64_t last = 60 * 480 - 1;
    const auto quiet = sine (0.01f);
    host.play (60, [&] (int64_t frame, int channel) { return frame == last ? 0.9f : quiet (frame, channel); });
    p.pollResults (0.5);
    // Read while the take is still open. With part of the spike's output missing, truePeak would
    // lie well below the sample peak.
    EXPECT_NEAR (p.live.record.truePeak, p.live.record.peak, 0.5f);

    host.stop();
    p.pollResults (1.0);
    const auto& record = p.lastExport.record;
    EXPECT_TRUE (record.finished);
    // 20 * log10 (0.9) is about -0.92 dB. The sample peak is exact, hence the narrow tolerance,
    // while the true peak may lie up to 0.5 dB away.
    EXPECT_NEAR (record.peak, 20.0f * std::log10 (0.9f), 1.0e-4f);
    EXPECT_NEAR (record.truePeak, record.peak, 0.5f);
}

TEST (LectomatProcessorResults, LiveTakePicksUpItsLevelMap)
{
    LectomatProcessor p;
    Host host (p);

    host.play (25); // 0.25 s: the map went out at 0.2 s
    p.pollResults (1.0);
    ASSERT_NE (p.live.history, nullptr);
    EXPECT_EQ (p.newestMapTake, 1);
    // Two full bins of 0.1 s were ready when the map went out; the remaining 0.05 s is not in it
    // yet.
    EXPECT_EQ (p.live.history->columns, 2);
    EXPECT_TRUE (p.liveRunning);
    EXPECT_FALSE (p.live.record.finished);
    EXPECT_EQ (p.live.finishedAt, 0);
}

TEST (LectomatProcessorResults, LateLiveValuesOfCommittedTakeAreIgnored)
{
    LectomatProcessor p;
    Host host (p);

    // The take's last live values and its finished values arrive in the same tick; the
    // finished ones are read first, so the live ones come late.
    host.play (60);
    host.stop();
    p.pollResults (1.0);

    // The take's number is recorded as committed, and that is how its late live values are
    // recognised and dropped. Without this the finished result would turn back into a running one.
    EXPECT_EQ (p.highestCommittedTake, 1);
    EXPECT_TRUE (p.live.record.finished);
    EXPECT_GT (p.live.finishedAt, 0);
    EXPECT_FALSE (p.liveRunning);

    // Nothing new: the live result stays committed however long the timer runs.
    p.pollResults (5.0);
    // The second poll is 4 s after the first, well past the 1.5 s after which a running take would
    // count as stalled.
    EXPECT_TRUE (p.live.record.finished);
}

TEST (LectomatProcessorResults, TakesThatEndBetweenTwoTicksAreAllCommitted)
{
    // An offline render, then at once a playback that also ends before the timer runs:
    // the render stays the last export, with its own level map.
    LectomatProcessor p;
    p.setNonRealtime (true);
    Host host (p);
    host.play (100, sine (0.9f));
    p.setNonRealtime (false);
    // Ends the render by preparing, with no poll in between, so both takes wait in the queue for
    // the same tick.
    p.prepareToPlay (48000.0, 480);
    host.play (70, sine (0.05f));
    host.stop();
    p.pollResults (1.0);

    EXPECT_EQ (p.lastExport.record.pass, 1);
    EXPECT_NEAR (p.lastExport.record.seconds, 1.0f, 1.0e-5f);
    EXPECT_NEAR (p.lastExport.record.peak, 20.0f * std::log10 (0.9f), 0.01f);
    ASSERT_NE (p.lastExport.history, nullptr);
    EXPECT_EQ (p.lastExport.history->columns, 10);
    EXPECT_EQ (p.lastPlayback.record.pass, 2);
    ASSERT_NE (p.lastPlayback.history, nullptr);
    // 0.7 s give 7 columns and the render has 10, so maps swapped between the two takes would be
    // noticed.
    EXPECT_EQ (p.lastPlayback.history->columns, 7);
    EXPECT_EQ (p.live.record.pass, 2);
    // The playback ended last, so it decides lastSource, although the export was committed in the
    // same tick.
    EXPECT_EQ (p.lastSource, 1);

    // A full queue keeps its older takes and the newest one.
    const int takes = LectomatProcessor::finishedQueueLength + 3;

    for (int t = 0; t < takes; ++t)
    {
        // Each take is 0.6 s, long enough to be committed, and no poll runs in this loop, so more
        // takes end than the queue has places for.
        host.play (60);
        host.position += 48000; // a jump: the next block starts another take
    }

    host.stop();
    p.pollResults (2.0);
    // The two takes from before came first, so these are numbered from 3 and the last is 2 +
    // takes. It must get through even though the queue was full.
    EXPECT_EQ (p.lastPlayback.record.pass, 2 + takes);
    EXPECT_EQ (p.highestCommittedTake, 2 + takes);
}

TEST (LectomatProcessorResults, StalledTakeIsCommittedAfterOneAndAHalfSeconds)
{
    LectomatProcessor p;
    Host host (p);

    host.play (60);
    // This poll sees the live values for the first time, and the stall is timed from here: 11.4 is
    // 1.4 s later and too early, 11.6 is 1.6 s later and commits.
    p.pollResults (10.0);
    EXPECT_TRUE (p.liveRunning);

    p.pollResults (11.4);
    EXPECT_TRUE (p.liveRunning);
    EXPECT_EQ (p.lastPlayback.record.kind, 0);

    p.pollResults (11.6);
    EXPECT_FALSE (p.liveRunning);
    EXPECT_EQ (p.lastPlayback.record.pass, 1);
    EXPECT_TRUE (p.lastPlayback.record.finished);
    EXPECT_NEAR (p.lastPlayback.record.seconds, 0.6f, 1.0e-5f);
    // A stalled take is committed without being recorded as closed, because its host may still go
    // on. With its number stored here, the live values that follow would be ignored as late.
    EXPECT_EQ (p.highestCommittedTake, 0);

    // The host resumes the same take: its live values count again.
    host.play (10);
    p.pollResults (12.0);
    EXPECT_TRUE (p.liveRunning);
    EXPECT_EQ (p.live.record.pass, 1);
    EXPECT_NEAR (p.live.record.seconds, 0.7f, 0.031f); // live values go out every 30 ms
}

TEST (LectomatProcessorResults, ClearDuringTakeKeepsLiveOnly)
{
    LectomatProcessor p;
    Host host (p);

    p.setNonRealtime (true);
    // Sets up one result of each sort: pass 1 as an export, pass 2 as a playback and, further
    // down, pass 3 still running.
    host.play (100);
    host.stop();
    p.pollResults (0.5);
    p.setNonRealtime (false);
    host.play (100);
    host.stop();
    p.pollResults (1.0);
    ASSERT_EQ (p.lastExport.record.kind, 2);
    ASSERT_EQ (p.lastPlayback.record.kind, 1);

    host.play (20);
    p.pollResults (2.0);
    ASSERT_TRUE (p.liveRunning);

    const auto before = p.resultsChanged;
    p.clearResults();

    // Emptying both committed results counts as a single change.
    EXPECT_EQ (p.resultsChanged, before + 1);
    EXPECT_EQ (p.live.record.pass, 3);
    EXPECT_EQ (p.lastExport.record.kind, 0);
    EXPECT_EQ (p.lastExport.history, nullptr);
    EXPECT_EQ (p.lastPlayback.record.kind, 0);
    // Clear leaves lastSource as it was, even though the playback it refers to is gone.
    EXPECT_EQ (p.lastSource, 1);

    juce::MemoryBlock state;
    p.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("LastExport"), nullptr);

    // With no take running, Clear empties the live result too.
    host.stop();
    // The third take ends after 0.2 s, too short to be committed, so it is left in live until the
    // second Clear removes it.
    p.pollResults (3.0);
    p.clearResults();
    EXPECT_EQ (p.live.record.kind, 0);
}

TEST (LectomatProcessorResults, DestroyingWhileFilesAreCheckedReturns)
{
    const auto folder = juce::File (LECTOMAT_TEST_SCRATCH_DIR).getChildFile ("ProcessorDestroy");
    // Starts from an empty folder, so files from an earlier run cannot add to the eight.
    folder.deleteRecursively();
    folder.createDirectory();
    juce::StringArray paths;

    for (int i = 0; i < 8; ++i)
    {
        auto file = folder.getChildFile ("Chapter " + juce::String (i) + ".wav");
        file.replaceWithText ("not audio");
        paths.add (file.getFullPathName());
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    {
        // The inner scope destroys the processor straight after the files were added, and the time
        // taken by its destructor counts towards the limit below.
        LectomatProcessor p;
        EXPECT_EQ (p.batch.addFiles (paths), 0);
    }
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 9000.0);
}

TEST (LectomatProcessorResults, HandOverWhileTheAudioThreadRuns)
{
    LectomatProcessor p;
    Host host (p);
    constexpr int takes = 12;
    std::atomic<bool> done {false};

    // The audio thread plays takes of 0.6 s with stops between them while the message
    // thread polls; every copy it takes must be whole.
    std::thread audio (
        [&]
        {
            for (int t = 0; t < takes; ++t)
            {
                host.play (60, sine (0.2f + 0.05f * (float) t));
                host.stop();
            }

            done = true;
        });

    int lastPass = 0;
    float lastSeconds = 0.0f;
    double now = 0.0;

    while (! done)
    {
        // The clock moves 1 ms for each poll, whatever the real time, so the stall rule may also
        // come into play here.
        p.pollResults (now += 0.001);
        const auto& r = p.live.record;

        if (r.kind != 0)
        {
            ASSERT_GE (r.pass, lastPass);
            // Within a take the length may only grow, and a new take may start again from a small
            // value. A copy mixed from two writes could break one of these checks.
            ASSERT_TRUE (r.pass > lastPass || r.seconds >= lastSeconds);
            ASSERT_LE (r.seconds, 0.6f + 1.0e-5f);
            ASSERT_EQ (r.channels, 2);

            if (p.live.history != nullptr)
            {
                // The 0.6 s of a take fill six columns; the limit leaves room for one more.
                ASSERT_LE (p.live.history->columns, 7);
            }

            lastPass = r.pass;
            lastSeconds = r.seconds;
        }
    }

    audio.join();
    // done can be set just after a poll has run, so one more poll is needed to be sure of the last
    // take.
    p.pollResults (now + 0.001);
    EXPECT_EQ (p.lastPlayback.record.pass, takes);
    EXPECT_NEAR (p.lastPlayback.record.seconds, 0.6f, 1.0e-5f);
    EXPECT_TRUE (p.live.record.finished);
}

TEST (LectomatProcessorResults, SequenceCountersWrapAround)
{
    LectomatProcessor p;
    // Two steps more would take the counter past the largest int32_t, and a take of 0.6 s
    // publishes live values many times.
    const int32_t nearTheTop = std::numeric_limits<int32_t>::max() - 1;
    p.liveSlot.sequence = nearTheTop;
    for (auto& slot : p.finishedQueue)
        slot.sequence = nearTheTop;
    // Equal counters mean an empty queue. Both stand at the largest uint32_t, so the first
    // finished take wraps the written count to 0, and a plain greater-than comparison would miss
    // it.
    p.finishedWritten = p.finishedRead = std::numeric_limits<uint32_t>::max();
    p.mapSlot.sequence = nearTheTop;
    // The reader's marks match the slots, so nothing looks new before the first block is played.
    p.liveSeen = p.mapSeen = nearTheTop;

    Host host (p);
    host.play (60);
    host.stop();
    p.pollResults (1.0);

    // A negative value proves that the counter did wrap during the take. The results below show
    // that the reader noticed new values by difference and not by size.
    EXPECT_LT (p.liveSeen, 0);
    EXPECT_EQ (p.lastPlayback.record.pass, 1);
    ASSERT_NE (p.lastPlayback.history, nullptr);
    EXPECT_EQ (p.lastPlayback.history->columns, 6);
}
