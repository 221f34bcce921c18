#pragma once

#include "engine/FileBatch.h"
#include "engine/LevelAnalyzer.h"
#include "engine/MeasurementRecord.h"
#include "engine/MeterLevels.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** The plug-in's processor: measures what the host plays and exports, keeps the output
    meter, hands results to the message thread without locks, owns the file batch and
    saves the last export in the host's state.

    The audio thread runs only processBlock; everything else runs on the message thread
    unless its comment says otherwise. The editor reads the public members directly on
    the message thread.
*/
class LectomatProcessor : public juce::AudioProcessor, public juce::Timer
{
public:
    /** One sequence slot for 18 result values. The counter is odd while the audio
        thread writes and moves by 2 per write.
    */
    struct ResultSlot
    {
        std::atomic<int32_t> sequence {0};
        std::atomic<float> values[18] {};
    };

    /** A take's level map as it crosses a sequence slot. */
    struct MapData
    {
        std::atomic<float> power[Lectomat::History::maxColumns] {};
        std::atomic<float> peak[Lectomat::History::maxColumns] {};
        std::atomic<float> eventSeconds[Lectomat::History::maxEvents] {};
        std::atomic<float> eventPeak[Lectomat::History::maxEvents] {};
        std::atomic<int32_t> columns {0};
        std::atomic<int32_t> eventsKept {0};
        std::atomic<int32_t> eventsTotal {0};
        std::atomic<int32_t> pass {0};
        std::atomic<double> binSeconds {0.1};
    };

    /** The sequence slot for the running take's level map. */
    struct MapSlot
    {
        std::atomic<int32_t> sequence {0};
        MapData map;
    };

    /** One finished take with its level map, under one sequence counter. */
    struct FinishedSlot
    {
        std::atomic<int32_t> sequence {0};
        std::atomic<float> values[18] {};
        MapData map;
    };

    /** Finished takes wait here until the message thread has committed them, so a take
        that ends while an older one waits never replaces it.
    */
    static constexpr int finishedQueueLength = 8;

    /** Stereo "Input" and "Output" buses, the analyzer, the batch and a 33 ms timer. [message thread] */
    LectomatProcessor();

    /** Stops the timer and empties the batch's pools, waiting up to 4 s for each. [message thread] */
    ~LectomatProcessor() override;

    //==============================================================================
    /** "Lectomat". [any thread] */
    const juce::String getName() const override;

    /** Readies the analyzer and the meter for a sample rate; a running take that was fed
        audio ends with its finished values first. [message thread or the host's preparing
        thread]
    */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;

    /** Ends a running take that was fed audio with its finished values. [message thread] */
    void releaseResources() override;

    /** Meter, take decisions, analysis and publishing; the audio passes unchanged. No
        lock, no allocation. [audio thread]
    */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** Mono or stereo output, with an input bus of the same set. [any thread] */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** 0: the audio passes unchanged. [any thread] */
    double getTailLengthSeconds() const override;
    /** false: no MIDI in. [any thread] */
    bool acceptsMidi() const override;
    /** false: no MIDI out. [any thread] */
    bool producesMidi() const override;

    /** The processor's window, owned by the caller. [message thread] */
    juce::AudioProcessorEditor* createEditor() override;
    /** true. [any thread] */
    bool hasEditor() const override;

    /** One program without a name, which nothing changes. [message thread] */
    int getNumPrograms() override;
    /** 0. [message thread] */
    int getCurrentProgram() override;
    /** Does nothing. [message thread] */
    void setCurrentProgram (int index) override;
    /** Empty. [message thread] */
    const juce::String getProgramName (int index) override;
    /** Does nothing. [message thread] */
    void changeProgramName (int index, const juce::String& newName) override;

    /** The last export with its level map, in JUCE's binary XML form; an export that
        has had its last block but is not committed yet counts already. [any thread]
    */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** Restores the last export; shown at once on the message thread, otherwise at the
        next timer tick. Malformed data is ignored. [any thread]
    */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** The output meter's values now. [message thread] */
    MeterReading getMeterLevels() const;

    /** Collects finished and live results and the level map; now is in seconds on the
        high-resolution counter. Runs on every timer tick. [message thread]
    */
    void pollResults (double now);

    /** Commits a take as finished with its level map: the live result, and when 0.5 s
        or longer the last export (and saved state) or the last playback. [message thread]
    */
    void commitFinished (MeasurementRecord record, bool fromSlot, std::shared_ptr<const Lectomat::History> map);

    /** Shows the restored state as the last export. [message thread] */
    void commitRestored();

    /** Empties the last export, the last playback and the saved state, and the live
        result unless a take is running. [message thread]
    */
    void clearResults();

    //==============================================================================
    Lectomat::FileBatch batch;
    LevelAnalyzer analyzer;

    // Output meter; audio thread only, except what is published through meterLevels.
    double meterRms[2][8] {};
    float meterPeaks[2][40] {};
    double meterSum[2] {};
    float meterBlockPeak[2] {};
    float heldPeak[2] {};
    int32_t meterBlockLength = 2400;
    int32_t meterBlockFill = 0;
    int32_t meterRmsPosition = 0;
    int32_t meterPeakPosition = 0;
    MeterLevels meterLevels;
    std::atomic<bool> resetHeldPeaks {false}; // set by the editor, cleared by the audio thread

    // Take state; audio thread only.
    bool takeActive = false;
    bool takeOffline = false;
    bool offlinePlayed = false;
    bool audioSuite = false; // only an AAX build can render AudioSuite clips
    int64_t expectedPosition = -1;
    int64_t lastPosition = -1;
    int32_t takeCounter = 0;
    float takeStartSeconds = -1.0f;
    float mapPublishedAt = 0.0f;
    float livePublishedAt = 0.0f;

    // Hand-over: the slots are written by the audio thread only, the rest is message thread.
    ResultSlot liveSlot;
    FinishedSlot finishedQueue[finishedQueueLength];
    std::atomic<uint32_t> finishedWritten {0}; // takes queued, counted by the audio thread
    std::atomic<uint32_t> finishedRead {0};    // takes committed, counted by the message thread
    MapSlot mapSlot;
    int32_t liveSeen = 0;
    int32_t mapSeen = 0;
    std::shared_ptr<Lectomat::History> newestMap;
    int32_t newestMapTake = -1;
    double liveChangedAt = 0.0;
    int32_t highestCommittedTake = 0;
    bool liveRunning = false;
    ResultSnapshot live, lastExport, lastPlayback;
    int32_t lastSource = 0;     // 0 none, 1 playback, 2 export
    int32_t resultsChanged = 0; // bumped on every change the editor must show

private:
    void timerCallback() override;

    void updateMeter (const float* left, const float* right, int numSamples);
    void publishMeter (int channels);
    void startTake (bool offline, double hostSeconds);
    void finishTake();
    void endInterruptedTake();
    MeasurementRecord takeRecord (bool finished) const;
    float takeSeconds() const;

    void writeResultSlot (ResultSlot& slot, const MeasurementRecord& record);
    void publishLevelMap();
    void queueFinished (const MeasurementRecord& record);
    MeasurementRecord readResultSlot (const ResultSlot& slot, int32_t& sequence) const;
    bool readMapSlot (Lectomat::History& history, int32_t& sequence, int32_t& take) const;
    MeasurementRecord readFinished (uint32_t index, Lectomat::History& history) const;
    void commitQueuedTakes();
    ResultSnapshot newestExport() const;

    juce::CriticalSection savedLock;
    ResultSnapshot saved;    // guarded by savedLock
    int32_t settledTake = 0; // the newest take whose end is committed, or cleared; guarded by savedLock
    std::atomic<bool> restorePending {false};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LectomatProcessor)
};
