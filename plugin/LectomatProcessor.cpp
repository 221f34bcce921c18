/*
 * Measures the audio a host sends, without altering it, and divides it into takes, each a stretch
 * of playback or of an export. For each block processBlock updates the meter, decides whether a
 * take starts, goes on or ends, feeds the analyzer and then publishes. Meter values cross to the
 * message thread as relaxed atomics, while live results, level maps and finished takes go through
 * sequence-counted slots that the timer collects with pollResults. A take's values are read out of
 * the analyzer, so a take has to be finished before the analyzer is reset or prepared again.
 */
#include "plugin/LectomatProcessor.h"

#include "plugin/LectomatWindow.h"

#include <cmath>

namespace
{
// Takes a mean square, hence the factor 10 rather than 20: a power of 0.25 gives about -6.02 dB,
// as an amplitude of 0.5 does in peakDecibels.
float toDecibels (double power) noexcept { return power > 0.0 ? (float) (10.0 * std::log10 (power)) : -100.0f; }

float peakDecibels (float linear) noexcept
{
    return linear > 0.0f ? 20.0f * std::log10 (std::max (1.0e-6f, linear)) : -100.0f;
}

constexpr int64_t jumpTolerance = 2048; // samples a host may move without starting a new take
} // namespace

//==============================================================================
LectomatProcessor::LectomatProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Started here rather than with the window, so takes are committed while no editor is open.
    startTimer (33);
}

LectomatProcessor::~LectomatProcessor()
{
    // Comes first, so no tick can run pollResults on results that are being dropped below.
    stopTimer();

    {
        // The host may ask for the state from any thread, and the lock guards saved against that.
        const juce::ScopedLock lock (savedLock);
        saved.history.reset();
    }

    lastPlayback.history.reset();
    lastExport.history.reset();
    live.history.reset();
    newestMap.reset();
    // The batch, the first member, goes last: it empties its pools with time-outs.
}

const juce::String LectomatProcessor::getName() const { return "Lectomat"; }
void LectomatProcessor::releaseResources() { endInterruptedTake(); }
double LectomatProcessor::getTailLengthSeconds() const { return 0.0; }
bool LectomatProcessor::acceptsMidi() const { return false; }
bool LectomatProcessor::producesMidi() const { return false; }
bool LectomatProcessor::hasEditor() const { return true; }
int LectomatProcessor::getNumPrograms() { return 1; }
int LectomatProcessor::getCurrentProgram() { return 0; }
void LectomatProcessor::setCurrentProgram (int) {}
const juce::String LectomatProcessor::getProgramName (int) { return {}; }
void LectomatProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* LectomatProcessor::createEditor()
{
    return new LectomatWindow (*this, wrapperType == wrapperType_Standalone);
}

// pollResults compares times in seconds, so the millisecond counter is scaled here.
void LectomatProcessor::timerCallback() { pollResults (juce::Time::getMillisecondCounterHiRes() / 1000.0); }

//==============================================================================
bool LectomatProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // A missing input bus gives the disabled set, which never equals mono or stereo.
    return layouts.getMainInputChannelSet() == output;
}

void LectomatProcessor::prepareToPlay (double sampleRate, int)
{
#if JucePlugin_Build_AAX
    // Only the AAX wrapper sets the AudioSuite query; every other build leaves audioSuite false.
    audioSuite = wrapperType == wrapperType_AAX && juce::PluginHostType::jucePlugInIsRunningInAudioSuiteFn != nullptr
                 && juce::PluginHostType::jucePlugInIsRunningInAudioSuiteFn (*this);
#endif

    // Must come before analyzer.prepare: the interrupted take's values and map are still read from
    // the analyzer at its old rate.
    endInterruptedTake();
    analyzer.prepare (sampleRate);

    // Halves round to even (the default rounding mode). A host's nonsense rate keeps the
    // previous meter block, as the analyzer keeps its lengths.
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
        meterBlockLength = (int32_t) juce::jlimit (1.0, (double) (1 << 24), std::nearbyint (sampleRate * 0.05));

    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (std::begin (meterRms[ch]), std::end (meterRms[ch]), 0.0);
        std::fill (std::begin (meterPeaks[ch]), std::end (meterPeaks[ch]), 0.0f);
        meterSum[ch] = 0.0;
        meterBlockPeak[ch] = 0.0f;
        heldPeak[ch] = 0.0f;
    }

    meterRmsPosition = 0;
    meterPeakPosition = 0;
    meterBlockFill = 0;
    // -1 means unknown, which switches off the jump test until a block has set a new expectation.
    expectedPosition = -1;
}

//==============================================================================
void LectomatProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    // The buffer may hold fewer channels than the layout when a host misbehaves.
    const int channels = std::min ({2, getTotalNumOutputChannels(), buffer.getNumChannels()});
    const float* left = channels > 0 ? buffer.getReadPointer (0) : nullptr;
    // In mono both pointers name the same samples, so the two meter channels read alike. With no
    // channels both are null, and metering and analysis are skipped while the take decisions below
    // still run.
    const float* right = channels > 1 ? buffer.getReadPointer (1) : left;

    if (channels > 0)
    {
        // Reads and clears the request in one step, so one the editor makes at the same moment is
        // kept for the next block.
        if (resetHeldPeaks.exchange (false))
            heldPeak[0] = heldPeak[1] = 0.0f;

        updateMeter (left, right, numSamples);
        publishMeter (channels);
    }

    int64_t position = -1;
    bool playing = false;
    double hostSeconds = -1.0;

    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            if (const auto samples = info->getTimeInSamples())
                position = *samples;

            if (const auto seconds = info->getTimeInSeconds())
                hostSeconds = *seconds;

            playing = info->getIsPlaying();
        }
    }

    const bool offline = isNonRealtime();
    // Compared before lastPosition is overwritten. For an offline host that never reports playing,
    // positions 0, 512, 512 run two blocks and end the take at the third; an unknown position
    // never counts as the same.
    const bool same = position >= 0 && position == lastPosition;
    lastPosition = position;

    bool run = playing;

    if (offline)
    {
        if (playing)
            offlinePlayed = true;
        else
            run = ! (offlinePlayed || same); // a host that never reports playing runs while the position moves
    }

    if (! run)
    {
        if (takeActive)
            finishTake();

        return;
    }

    if (takeActive)
    {
        // With 48000 expected, a block at 50048 continues the take and one at 50049 starts a new
        // one. Backward moves count alike, and an unknown position on either side is no jump.
        const bool jumped = position >= 0 && expectedPosition >= 0
                            && std::abs (position - expectedPosition) > jumpTolerance;

        // The old take ends before this block is analysed, and startTake follows in the same call,
        // so the block belongs wholly to the new take.
        if (jumped || offline != takeOffline)
            finishTake();
    }

    if (! takeActive)
        startTake (offline, hostSeconds);

    if (channels > 0)
        analyzer.processBlock (left, right, numSamples, channels);

    expectedPosition = position >= 0 ? position + numSamples : -1;

    const float t = takeSeconds();

    // Times are seconds of audio fed, not wall clock. Offline, every block is published, because
    // newestExport reads a render the host has not ended from the live slot.
    const bool publishLive = offline || t - livePublishedAt >= 0.03f || livePublishedAt <= 0.0f;

    if (publishLive)
    {
        writeResultSlot (liveSlot, takeRecord (false));
        // Zero stands for nothing published yet, so a first block without samples still has to
        // leave a value above it.
        livePublishedAt = std::max (1.0e-6f, t);
    }

    if ((takeOffline && publishLive) || t - mapPublishedAt >= 0.2f)
    {
        publishLevelMap();
        mapPublishedAt = t;
    }
}

// Sums samples into meter blocks that run on across calls: with 2400 samples per block and host
// blocks of 512, the fifth call closes one and carries 160 samples over. A peak reaches the rings
// and the held value only when its meter block closes.
void LectomatProcessor::updateMeter (const float* left, const float* right, int numSamples)
{
    const float* channel[2] {left, right};

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float sample = channel[ch][i];
            meterSum[ch] += (double) sample * (double) sample;
            meterBlockPeak[ch] = std::max (meterBlockPeak[ch], std::abs (sample));
        }

        if (++meterBlockFill < meterBlockLength)
            continue;

        for (int ch = 0; ch < 2; ++ch)
        {
            meterRms[ch][meterRmsPosition] = meterSum[ch] / meterBlockLength;
            meterPeaks[ch][meterPeakPosition] = meterBlockPeak[ch];
            heldPeak[ch] = std::max (heldPeak[ch], meterBlockPeak[ch]);
            meterSum[ch] = 0.0;
            meterBlockPeak[ch] = 0.0f;
        }

        // At 50 ms a block, the RMS ring spans 0.4 s and the peak ring 2 s.
        meterRmsPosition = (meterRmsPosition + 1) % 8;
        meterPeakPosition = (meterPeakPosition + 1) % 40;
        meterBlockFill = 0;
    }
}

void LectomatProcessor::publishMeter (int channels)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        double sum = 0.0;
        for (const double value : meterRms[ch])
            sum += value;

        float largest = 0.0f;
        for (const float value : meterPeaks[ch])
            largest = std::max (largest, value);

        // 0.125 averages the eight ring entries and must change with the ring's length. Entries
        // not yet filled count as silence: a steady 1.0 reads about -9 dB after one meter block
        // and 0 dB after eight.
        meterLevels.rms[ch].store (sum > 0.0 ? toDecibels (sum * 0.125) : -100.0f, std::memory_order_relaxed);
        meterLevels.peak[ch].store (peakDecibels (largest), std::memory_order_relaxed);
        meterLevels.held[ch].store (peakDecibels (heldPeak[ch]), std::memory_order_relaxed);
    }

    meterLevels.channels.store (channels, std::memory_order_relaxed);
    meterLevels.audioAt.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
}

MeterReading LectomatProcessor::getMeterLevels() const
{
    MeterReading reading;

    for (int ch = 0; ch < 2; ++ch)
    {
        reading.rms[ch] = meterLevels.rms[ch].load (std::memory_order_relaxed);
        reading.peak[ch] = meterLevels.peak[ch].load (std::memory_order_relaxed);
        reading.held[ch] = meterLevels.held[ch].load (std::memory_order_relaxed);
    }

    reading.channels = meterLevels.channels.load (std::memory_order_relaxed);
    // Zero counts as no audio so far; otherwise the meter goes inactive 300 ms after the last
    // published block.
    const auto audioAt = meterLevels.audioAt.load (std::memory_order_relaxed);
    // Unsigned difference, so the counter wrapping after 49 days does no harm.
    reading.active = audioAt != 0 && juce::Time::getMillisecondCounter() - audioAt < 300;
    return reading;
}

//==============================================================================
void LectomatProcessor::startTake (bool offline, double hostSeconds)
{
    analyzer.reset();
    // The first take is number 1. The message thread tells newer takes from committed ones by
    // comparing these numbers, so they must keep rising.
    ++takeCounter;
    takeOffline = offline;
    takeActive = true;
    // Zero makes processBlock publish live values on the take's first block.
    livePublishedAt = 0.0f;
    mapPublishedAt = 0.0f;
    heldPeak[0] = heldPeak[1] = 0.0f;
    takeStartSeconds = (float) hostSeconds;
}

// Reads the analyzer twice, for the map slot and for the queue entry, which carries its own copy
// of the map. That copy stays with its take when the next one overwrites the map slot.
void LectomatProcessor::finishTake()
{
    takeActive = false;
    publishLevelMap();
    queueFinished (takeRecord (true));
}

void LectomatProcessor::endInterruptedTake()
{
    // Hosts prepare again or release right after an export's last block, before any block
    // that would end the take: the take ends here, with what it was fed.
    if (takeActive && analyzer.getSamplesFed() > 0)
        finishTake();

    // A take that was fed nothing is dropped here without a result.
    takeActive = false;
}

// Serves running takes as well as ended ones, so it must leave the analyzer able to go on. Kind 1
// is playback and 2 an export; readers treat 0 as no result.
MeasurementRecord LectomatProcessor::takeRecord (bool finished) const
{
    auto record = analyzer.finish();
    record.kind = takeOffline ? 2 : 1;
    record.finished = finished;
    record.pass = takeCounter;
    record.startSeconds = takeStartSeconds;
    return record;
}

float LectomatProcessor::takeSeconds() const
{
    // Divided in double and narrowed last: 96000 samples at 48 kHz give 2.0.
    return (float) ((double) analyzer.getSamplesFed() / analyzer.getSampleRate());
}
