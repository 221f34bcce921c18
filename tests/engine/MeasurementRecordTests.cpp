/*
 * Pins down the flat form of a measurement and the pieces stored beside it. toValues turns a
 * record into a fixed-order array whose positions match resultValueNames, so the tests set one
 * field at a time and look for the change at that index alone. Snapshots are checked for sharing a
 * single history through reference counts. decodeFloatArray is fed Base64 text built by the
 * helpers here, both whole and malformed, and must return how many floats it stored while leaving
 * the rest of the destination alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/MeasurementRecord.h"

namespace
{
juce::String base64Of (const void* data, size_t bytes) { return juce::Base64::toBase64 (data, bytes); }

juce::String base64OfFloats (int count, float first)
{
    // Element i holds first + i, so a count of 8 from 1.0f gives 1 to 8 in 32 bytes. The floats
    // are encoded in the machine's own byte order.
    std::vector<float> values ((size_t) count);

    for (int i = 0; i < count; ++i)
        values[(size_t) i] = first + (float) i;

    return base64Of (values.data(), values.size() * sizeof (float));
}

int indexOf (const char* name)
{
    // strcmp compares the characters, where == would only compare pointers. An unknown name gives
    // -1, which equals no case index, so the caller's check fails.
    for (size_t i = 0; i < resultValueNames.size(); ++i)
        if (std::strcmp (resultValueNames[i], name) == 0)
            return (int) i;

    return -1;
}
} // namespace

TEST (MeasurementRecord, DefaultRecordGivesTheSentinelValues)
{
    // Same order as the names: -100 stands at indices 4 to 7 (rms to noise), -1 at 8, 9 and 17
    // (head, tail, startSeconds), and 0 in the other places.
    const ResultValues expected {0, 0, 0, 0, -100, -100, -100, -100, -1, -1, 0, 0, 0, 0, 0, 0, 0, -1};
    EXPECT_EQ (toValues (MeasurementRecord {}), expected);
}

TEST (MeasurementRecord, EachFieldLandsUnderItsName)
{
    struct Case
    {
        const char* name;
        std::function<void (MeasurementRecord&)> set;
        float value;
    };

    // Every value here differs from the field's default, so a field that toValues failed to write
    // would show up.
    const Case cases[] {
        {"kind", [] (auto& r) { r.kind = 2; }, 2.0f},
        {"finished", [] (auto& r) { r.finished = true; }, 1.0f},
        {"pass", [] (auto& r) { r.pass = 41; }, 41.0f},
        {"seconds", [] (auto& r) { r.seconds = 12.5f; }, 12.5f},
        {"rms", [] (auto& r) { r.rms = -19.25f; }, -19.25f},
        {"peak", [] (auto& r) { r.peak = -3.5f; }, -3.5f},
        {"truePeak", [] (auto& r) { r.truePeak = -2.75f; }, -2.75f},
        {"noise", [] (auto& r) { r.noise = -64.5f; }, -64.5f},
        {"head", [] (auto& r) { r.head = 1.5f; }, 1.5f},
        {"tail", [] (auto& r) { r.tail = 30.0f; }, 30.0f},
        {"headSilent", [] (auto& r) { r.headSilent = true; }, 1.0f},
        {"tailSilent", [] (auto& r) { r.tailSilent = true; }, 1.0f},
        {"gapSilence", [] (auto& r) { r.gapSilence = 0.26f; }, 0.26f},
        {"noiseGated", [] (auto& r) { r.noiseGated = true; }, 1.0f},
        {"channels", [] (auto& r) { r.channels = 2; }, 2.0f},
        {"sameChannels", [] (auto& r) { r.sameChannels = true; }, 1.0f},
        {"sampleRate", [] (auto& r) { r.sampleRate = 44100.0f; }, 44100.0f},
        {"startSeconds", [] (auto& r) { r.startSeconds = 93.0f; }, 93.0f},
    };

    // Has to stop the test on a mismatch: a new name without a case would go unchecked, and a
    // surplus case would index past the end of expected.
    ASSERT_EQ (std::size (cases), resultValueNames.size());
    const auto defaults = toValues (MeasurementRecord {});

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        EXPECT_EQ (indexOf (c.name), (int) i); // the names in their fixed order

        MeasurementRecord record;
        c.set (record);
        // Only index i may differ from the defaults. For rms that is index 4 going from -100 to
        // -19.25, and a value that also leaked into a neighbour fails the comparison.
        auto expected = defaults;
        expected[i] = c.value;
        EXPECT_EQ (toValues (record), expected);
    }
}

TEST (MeasurementRecord, AudioSuiteHasNoValue)
{
    MeasurementRecord record;
    record.kind = 2;
    record.rms = -20.0f;
    auto clip = record;
    clip.audioSuite = true;
    EXPECT_EQ (toValues (clip), toValues (record));
}

TEST (MeasurementRecord, HistoryStartsZeroedAtATenthOfASecond)
{
    const auto history = Lectomat::makeHistory();
    ASSERT_NE (history, nullptr);
    EXPECT_EQ (history.use_count(), 1);
    EXPECT_EQ (history->columns, 0);
    // An exact comparison with a double: 0.1 rounded to float would not equal it.
    EXPECT_EQ (history->binSeconds, 0.1);
    EXPECT_EQ (history->eventsKept, 0);
    EXPECT_EQ (history->eventsTotal, 0);
    EXPECT_EQ (history->power[0], 0.0f);
    EXPECT_EQ (history->peak[1023], 0.0f);
    EXPECT_EQ (history->eventSeconds[63], 0.0f);
    EXPECT_EQ (history->eventPeak[0], 0.0f);
}

TEST (MeasurementRecord, SnapshotCopiesShareOneHistory)
{
    // Watches the history without owning it, so it doesn't add to the count it reports.
    std::weak_ptr<const Lectomat::History> watcher;

    {
        ResultSnapshot first;
        EXPECT_EQ (first.history, nullptr);
        EXPECT_EQ (first.finishedAt, 0);
        EXPECT_EQ (toValues (first.record), toValues (MeasurementRecord {}));

        auto history = Lectomat::makeHistory();
        history->columns = 7;
        // Moved, not copied: the local pointer gives up its share, otherwise the count below would
        // be 4 instead of 3.
        first.history = std::move (history);
        first.finishedAt = 1766300000000;
        watcher = first.history;

        ResultSnapshot second = first;
        ResultSnapshot third;
        third = second;

        EXPECT_EQ (second.history.get(), first.history.get());
        EXPECT_EQ (third.history.get(), first.history.get());
        EXPECT_EQ (watcher.use_count(), 3);
        EXPECT_EQ (third.finishedAt, first.finishedAt);
    }

    EXPECT_TRUE (watcher.expired());
}

TEST (MeasurementRecord, DecodeFloatArray)
{
    struct Case
    {
        const char* name;
        juce::String text;
        int expected1024, expected64; // counts for the two forms
    };

    const char tenBytes[10] {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // 32 bytes encode to 44 characters ending in one "=". The damaged variants below are made from
    // this text, so the single change is what makes them undecodable.
    const auto valid = base64OfFloats (8, 1.0f);

    const Case cases[] {
        {"4100 floats", base64OfFloats (4100, 1.0f), 1024, 64},
        {"100 floats", base64OfFloats (100, 1.0f), 100, 64},
        {"10 bytes", base64Of (tenBytes, sizeof (tenBytes)), 2, 2},
        {"3 bytes", base64Of (tenBytes, 3), 0, 0},
        {"empty", {}, 0, 0},
        {"a character outside the alphabet", valid.substring (0, 8) + "*" + valid.substring (9), 0, 0},
        {"a space", valid.substring (0, 4) + " " + valid.substring (4), 0, 0},
        {"cut short", valid.dropLastCharacters (1), 0, 0},
        {"padding too early", "A===", 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        float columns[Lectomat::History::maxColumns];
        float events[Lectomat::History::maxEvents];
        // No encoded value in the cases equals -7, so a remaining -7 means that element was never
        // written.
        std::fill (std::begin (columns), std::end (columns), -7.0f);
        std::fill (std::begin (events), std::end (events), -7.0f);

        // The array's size sets the limit: 100 floats give 100 in the large array but 64 in the
        // small one. For malformed text the count is 0 and the loops below start at index 0, so
        // even the valid characters before the damage must have written nothing.
        EXPECT_EQ (decodeFloatArray (c.text, columns), c.expected1024);
        EXPECT_EQ (decodeFloatArray (c.text, events), c.expected64);

        // Whole values are copied, the rest of the destination is untouched.
        for (int i = c.expected1024; i < Lectomat::History::maxColumns; ++i)
            ASSERT_EQ (columns[i], -7.0f) << i;

        for (int i = c.expected64; i < Lectomat::History::maxEvents; ++i)
            ASSERT_EQ (events[i], -7.0f) << i;
    }
}

TEST (MeasurementRecord, DecodedValuesAreTheEncodedFloats)
{
    float columns[Lectomat::History::maxColumns] {};
    ASSERT_EQ (decodeFloatArray (base64OfFloats (4100, 0.5f), columns), 1024);
    EXPECT_EQ (columns[0], 0.5f);
    EXPECT_EQ (columns[1023], 1023.5f);

    // Ten bytes: the two whole little-endian floats at the front.
    unsigned char bytes[10] {};
    const float two[2] {0.25f, -3.0e-5f};
    std::memcpy (bytes, two, sizeof (two));
    // Half of a third float. It must be dropped, leaving events[2] at the zero it was initialised
    // with.
    bytes[8] = 0xff;
    bytes[9] = 0x7f;

    float events[Lectomat::History::maxEvents] {};
    ASSERT_EQ (decodeFloatArray (base64Of (bytes, sizeof (bytes)), events), 2);
    EXPECT_EQ (events[0], 0.25f);
    EXPECT_EQ (events[1], -3.0e-5f);
    EXPECT_EQ (events[2], 0.0f);
}
