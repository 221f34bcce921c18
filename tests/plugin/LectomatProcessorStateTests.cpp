/*
 * Checks how a LectomatProcessor writes its last export into the plug-in state and reads it back,
 * also from states that are damaged, oversized or handed over on another thread. Helpers render a
 * known chapter into an export, fetch the state as a block of bytes, or build such a block by hand
 * from XML. A test then restores a block into a processor and compares lastExport with what the
 * block carried. A render reaches lastExport through pollResults, so makeExport polls once the
 * host has stopped, while some tests read the state before any poll on purpose.
 */
#include <gtest/gtest.h>

#include "tests/plugin/HostileStates.h"
#include "tests/plugin/LectomatProcessorTestHost.h"

#include <thread>

using ProcessorTestHost::Host;

namespace
{
// 1.5 s of chapter (150 blocks) with two peak events over -3 dBFS.
float chapter (int64_t frame, int channel)
{
    // At 48 kHz the bursts start at 0.2 s and 1.1 s and last 100 frames, about 2 ms. The long gap
    // keeps them apart as two events, which RoundTripKeepsTheExport expects in eventsKept.
    const bool burst = (frame >= 9600 && frame < 9700) || (frame >= 52800 && frame < 52900);
    // 0.95 is about -0.45 dBFS, over the -3 dBFS limit, and 0.1 is -20 dBFS, well under it.
    const float level = burst ? 0.95f : 0.1f;
    // The channel number shifts the phase by one radian, so the two channels carry different
    // samples. A burst spans 13 radians, about two cycles, and so comes close to its full level.
    return level * (float) std::sin ((double) frame * 0.13 + channel);
}

// A processor that has committed an export of that chapter.
void makeExport (LectomatProcessor& p)
{
    // The offline flag decides whether a take counts as an export (kind 2) or a playback (kind 1),
    // so it is set before the first block. It is cleared at the end, and a test that goes on with
    // the processor starts in realtime mode.
    p.setNonRealtime (true);
    Host host (p);
    host.play (150, chapter);
    host.stop();
    // stop() has sent the block that ends the take; this poll commits the finished take to
    // lastExport.
    p.pollResults (1.0);
    p.setNonRealtime (false);
}

juce::MemoryBlock stateOf (LectomatProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

// Packs hand-built XML with JUCE's own writer, so magic and length are right and a test varies
// just the XML content.
juce::MemoryBlock binaryOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    return state;
}

void restore (LectomatProcessor& p, const juce::MemoryBlock& state)
{
    p.setStateInformation (state.getData(), (int) state.getSize());
}

// Encodes floats that rise by 1 from `first` as raw 4-byte values: base64Floats (5, 1.0f) holds 1,
// 2, 3, 4, 5. As a value tells its index, a test can see which end of an array was cut.
juce::String base64Floats (int count, float first)
{
    std::vector<float> values ((size_t) count);
    for (int i = 0; i < count; ++i)
        values[(size_t) i] = first + (float) i;

    return juce::Base64::toBase64 (values.data(), values.size() * sizeof (float));
}

// A state written by hand: a LastExport of kind 2 with a Map of the given attributes.
juce::MemoryBlock handWritten (const std::function<void (juce::XmlElement& lastExport, juce::XmlElement& map)>& edit)
{
    juce::XmlElement root ("Lectomat");
    root.setAttribute ("version", 1);
    auto* lastExport = root.createNewChildElement ("LastExport");
    lastExport->setAttribute ("kind", 2);
    lastExport->setAttribute ("finished", 1);
    lastExport->setAttribute ("seconds", 12.5);
    // Given as text because the number is over 2,147,483,647 and does not fit the int form of
    // setAttribute.
    lastExport->setAttribute ("finishedAt", "1700000000123");
    auto* map = lastExport->createNewChildElement ("Map");
    map->setAttribute ("binSeconds", 0.2);
    // Seven events counted but five listed below, so a reader that took the array length for the
    // total would be caught.
    map->setAttribute ("eventsTotal", 7);
    map->setAttribute ("power", base64Floats (20, 0.5f));
    map->setAttribute ("peak", base64Floats (20, 0.25f));
    map->setAttribute ("eventSeconds", base64Floats (5, 1.0f));
    map->setAttribute ("eventPeak", base64Floats (5, 0.8f));
    // Runs after the defaults are in place, so an edit can replace or remove them.
    edit (*lastExport, *map);
    return binaryOf (root);
}
} // namespace

//==============================================================================
TEST (LectomatProcessorState, WithoutExportOnlyTheRootIsWritten)
{
    LectomatProcessor p;
    Host host (p);
    host.play (40); // a playback never goes into the state
    host.stop();
    p.pollResults (1.0);

    const auto state = stateOf (p);
    // Magic and length take four bytes each and the closing NUL one, so 9 bytes are not text. This
    // has to be an ASSERT: in a shorter block the reads that follow could fall outside the data.
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (state.getData()), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (state.getData()) + 4),
               (uint32_t) state.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (state.getData())[state.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Lectomat"));
    EXPECT_EQ (xml->getIntAttribute ("version"), 1);
    // The root is written even with nothing to save. Restoring such a state empties an export, as
    // RightRootWithoutLastExportEmptiesIt shows.
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

TEST (LectomatProcessorState, RoundTripKeepsTheExport)
{
    LectomatProcessor source;
    makeExport (source);
    // Makes sure that the source has an export with a map and two events; otherwise the
    // comparisons below could pass on two empty results.
    ASSERT_EQ (source.lastExport.record.kind, 2);
    ASSERT_NE (source.lastExport.history, nullptr);
    ASSERT_EQ (source.lastExport.history->eventsKept, 2);

    const auto state = stateOf (source);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto* lastExport = xml->getChildByName ("LastExport");
    ASSERT_NE (lastExport, nullptr);
    // Pins the layout of the saved element: 18 values from kind to startSeconds, then finishedAt
    // as the 19th. Adding or moving an attribute changes these indices.
    EXPECT_EQ (lastExport->getNumAttributes(), 19);
    EXPECT_EQ (lastExport->getAttributeName (0), "kind");
    EXPECT_EQ (lastExport->getAttributeName (17), "startSeconds");
    EXPECT_EQ (lastExport->getAttributeName (18), "finishedAt");

    LectomatProcessor restored;
    restore (restored, state);

    const auto& a = source.lastExport;
    const auto& b = restored.lastExport;
    EXPECT_EQ (toValues (b.record), toValues (a.record));
    EXPECT_FALSE (b.record.audioSuite);
    EXPECT_EQ (b.finishedAt, a.finishedAt);
    // The restored processor has played nothing, so this 2 comes from the restore itself.
    EXPECT_EQ (restored.lastSource, 2);
    ASSERT_NE (b.history, nullptr);
    EXPECT_EQ (b.history->columns, a.history->columns);
    EXPECT_EQ (b.history->binSeconds, a.history->binSeconds);
    EXPECT_EQ (b.history->eventsKept, a.history->eventsKept);
    EXPECT_EQ (b.history->eventsTotal, a.history->eventsTotal);

    for (int i = 0; i < a.history->columns; ++i)
    {
        // Floats are compared exactly on purpose: the Base64 arrays carry the raw bits, so nothing
        // may be lost on the way.
        EXPECT_EQ (b.history->power[i], a.history->power[i]) << i;
        EXPECT_EQ (b.history->peak[i], a.history->peak[i]) << i;
    }

    for (int i = 0; i < a.history->eventsKept; ++i)
    {
        EXPECT_EQ (b.history->eventSeconds[i], a.history->eventSeconds[i]) << i;
        EXPECT_EQ (b.history->eventPeak[i], a.history->eventPeak[i]) << i;
    }

    // ...and the restored instance writes the same state again.
    EXPECT_EQ (stateOf (restored), state);
}

TEST (LectomatProcessorState, MalformedDataIsIgnored)
{
    LectomatProcessor source;
    makeExport (source);
    const auto good = stateOf (source);

    // Damages a copy, so one case cannot leak into the next or into the good state used for
    // comparison.
    const auto edited = [&] (const std::function<void (juce::MemoryBlock&)>& edit)
    {
        auto copy = good;
        edit (copy);
        return copy;
    };
    // Writes the length little-endian into bytes 4 to 7, straight after the magic. The 0xfffffff0
    // of a case below is -16 when read as a signed int.
    const auto setLength = [] (juce::MemoryBlock& m, uint32_t length)
    {
        auto* bytes = static_cast<uint8_t*> (m.getData());
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (uint8_t) (length >> (8 * i));
    };
    // Puts a matching header in front of the text: magic, then the length without the NUL. What is
    // wrong in these cases is therefore the text itself.
    const auto text = [] (const char* xml)
    {
        juce::MemoryBlock m;
        const auto length = (uint32_t) std::strlen (xml);
        juce::MemoryOutputStream out (m, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) length);
        out.write (xml, length);
        out.writeByte (0);
        return m;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };
    // The cases run from no bytes at all, through damaged headers, to sound headers with bad text.
    // The last is well-formed XML under another root name, so the name has to be checked too.
    const Case cases[] {
        {"empty", {}},
        {"short", edited ([] (auto& m) { m.setSize (8); })},
        {"wrong magic", edited ([] (auto& m) { static_cast<char*> (m.getData())[0] = 'X'; })},
        {"zero length", edited ([&] (auto& m) { setLength (m, 0); })},
        {"negative length", edited ([&] (auto& m) { setLength (m, 0xfffffff0u); })},
        {"broken XML", text ("<?xml version=\"1.0\"?><Lectomat version=\"1\"><LastExport kind=\"2\"")},
        {"not XML", text ("\x01\x02\x03 garbage")},
        {"another root", text ("<Other version=\"1\"><LastExport kind=\"2\" seconds=\"9\"/></Other>")},
    };

    for (const auto& c : cases)
    {
        LectomatProcessor p;
        // Starts from a good restore, so a wrongly accepted state would show as lost or changed
        // values. An unchanged resultsChanged shows that the refusal is not reported as a new
        // result either.
        restore (p, good);
        const auto changes = p.resultsChanged;
        const auto values = toValues (p.lastExport.record);

        p.setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_EQ (p.resultsChanged, changes) << c.name;
        EXPECT_EQ (toValues (p.lastExport.record), values) << c.name;
        EXPECT_EQ (stateOf (p), good) << c.name;
    }

    LectomatProcessor p;
    restore (p, good);
    // A null pointer with a positive size and a good pointer with a negative size must both leave
    // the export alone.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (good.getData(), -5);
    EXPECT_EQ (p.lastExport.record.kind, 2);
}

TEST (LectomatProcessorState, LengthPastTheDataIsCutToTheData)
{
    LectomatProcessor source;
    makeExport (source);
    auto state = stateOf (source);
    auto* bytes = static_cast<uint8_t*> (state.getData());
    // Byte 6 is the third of the little-endian length and makes it at least 0x7f0000, or 8,323,072
    // bytes. The text itself is whole, so the export must still come back once the length is
    // limited to the data.
    bytes[6] = 0x7f; // a stored length far beyond the data

    LectomatProcessor p;
    restore (p, state);
    EXPECT_EQ (toValues (p.lastExport.record), toValues (source.lastExport.record));
}

TEST (LectomatProcessorState, RightRootWithoutLastExportEmptiesIt)
{
    LectomatProcessor p;
    makeExport (p);
    const auto source = p.lastSource;

    juce::XmlElement root ("Lectomat");
    root.setAttribute ("version", 1);
    restore (p, binaryOf (root));

    EXPECT_EQ (p.lastExport.record.kind, 0);
    EXPECT_EQ (p.lastExport.history, nullptr);
    EXPECT_EQ (p.lastSource, source);
    EXPECT_EQ (p.live.record.kind, 2); // restoring never touches the live result
    // The state is now as long as a bare root, so neither the LastExport element nor its map is
    // left in it.
    EXPECT_EQ (stateOf (p).getSize(), binaryOf (root).getSize());
}

TEST (LectomatProcessorState, MissingAndBadAttributesReadAsDefaults)
{
    // This root has no version attribute, and the restore accepts it all the same.
    juce::XmlElement root ("Lectomat");
    auto* lastExport = root.createNewChildElement ("LastExport");
    lastExport->setAttribute ("kind", "2");
    lastExport->setAttribute ("rms", "loud");      // not a number: 0
    lastExport->setAttribute ("channels", "1e30"); // out of range: no overflow
    lastExport->setAttribute ("sameChannels", "0.6");

    LectomatProcessor p;
    restore (p, binaryOf (root));

    const auto& r = p.lastExport.record;
    EXPECT_EQ (r.kind, 2);
    EXPECT_EQ (r.rms, 0.0f);
    // An absent attribute takes the record's default: -100 for peak, -1 for head and startSeconds.
    // The rms above is present but unreadable, so it gives 0 and not -100.
    EXPECT_EQ (r.peak, -100.0f);
    EXPECT_EQ (r.head, -1.0f);
    EXPECT_EQ (r.startSeconds, -1.0f);
    EXPECT_TRUE (r.sameChannels);
    EXPECT_FALSE (r.finished);
    EXPECT_EQ (r.channels, 0);
    EXPECT_EQ (p.lastExport.finishedAt, 0);
    // Without a Map element there is no history object at all. A Map with unusable arrays gives a
    // history of 0 columns instead, as the next test shows.
    EXPECT_EQ (p.lastExport.history, nullptr);
}

TEST (LectomatProcessorState, MapArraysAreCheckedAndCut)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&, juce::XmlElement&)> edit;
        int columns;
        int eventsKept;
        int eventsTotal;
        double binSeconds;
    };

    // columns is the shorter of power and peak, at most 1024: 100 and 98 give 98, 4100 and 4100
    // give 1024. Events are cut to 64. eventsTotal is raised to at least eventsKept, so 3 with
    // five kept becomes 5, and 7 with 64 kept becomes 64. A missing, zero or negative binSeconds
    // becomes 0.1.
    const Case cases[] {
        {"as written", [] (auto&, auto&) {}, 20, 5, 7, 0.2},
        {"power 100, peak 98",
         [] (auto&, auto& m)
         {
             m.setAttribute ("power", base64Floats (100, 0.0f));
             m.setAttribute ("peak", base64Floats (98, 0.0f));
         },
         98, 5, 7, 0.2},
        {"4100 values",
         [] (auto&, auto& m)
         {
             m.setAttribute ("power", base64Floats (4100, 0.0f));
             m.setAttribute ("peak", base64Floats (4100, 0.0f));
         },
         1024, 5, 7, 0.2},
        {"100 events",
         [] (auto&, auto& m)
         {
             m.setAttribute ("eventSeconds", base64Floats (100, 0.0f));
             m.setAttribute ("eventPeak", base64Floats (100, 0.0f));
         },
         20, 64, 64, 0.2},
        {"fewer counted than kept", [] (auto&, auto& m) { m.setAttribute ("eventsTotal", 3); }, 20, 5, 5, 0.2},
        {"bad Base64", [] (auto&, auto& m) { m.setAttribute ("peak", "@@not*base64@@"); }, 0, 5, 7, 0.2},
        {"no arrays",
         [] (auto&, auto& m)
         {
             // One array of each pair goes while its partner stays; the pair then counts as empty.
             m.removeAttribute ("power");
             m.removeAttribute ("eventPeak");
             m.removeAttribute ("eventsTotal");
         },
         0, 0, 0, 0.2},
        {"no binSeconds", [] (auto&, auto& m) { m.removeAttribute ("binSeconds"); }, 20, 5, 7, 0.1},
        {"zero binSeconds", [] (auto&, auto& m) { m.setAttribute ("binSeconds", 0.0); }, 20, 5, 7, 0.1},
        {"negative binSeconds", [] (auto&, auto& m) { m.setAttribute ("binSeconds", -3.0); }, 20, 5, 7, 0.1},
    };

    for (const auto& c : cases)
    {
        LectomatProcessor p;
        restore (p, handWritten (c.edit));

        EXPECT_EQ (p.lastExport.record.kind, 2) << c.name;
        EXPECT_EQ (p.lastExport.finishedAt, 1700000000123) << c.name;
        ASSERT_NE (p.lastExport.history, nullptr) << c.name;
        const auto& h = *p.lastExport.history;
        EXPECT_EQ (h.columns, c.columns) << c.name;
        EXPECT_EQ (h.eventsKept, c.eventsKept) << c.name;
        EXPECT_EQ (h.eventsTotal, c.eventsTotal) << c.name;
        EXPECT_EQ (h.binSeconds, c.binSeconds) << c.name;

        if (h.columns > 0)
        {
            // The last kept value shows that the surplus is cut from the end. The default power
            // starts at 0.5, so 20 columns end on 19.5; the arrays set by the cases start at 0, so
            // 98 columns end on 97 and 1024 on 1023.
            EXPECT_EQ (h.power[h.columns - 1], (c.columns == 20 ? 0.5f : 0.0f) + (float) (h.columns - 1)) << c.name;
        }
    }
}

TEST (LectomatProcessorState, RestoreFromAnotherThreadShowsAtNextTick)
{
    LectomatProcessor source;
    makeExport (source);
    const auto state = stateOf (source);

    LectomatProcessor p;
    std::thread hostThread ([&] { restore (p, state); });
    // With the thread joined the restore is complete, so the empty lastExport below is due to the
    // poll still to come and not to timing.
    hostThread.join();

    EXPECT_EQ (p.lastExport.record.kind, 0);
    EXPECT_EQ (stateOf (p), state); // the saved state is there at once

    // This poll takes over the waiting state. It needs no time to pass, hence 0.0.
    p.pollResults (0.0);
    EXPECT_EQ (toValues (p.lastExport.record), toValues (source.lastExport.record));
    EXPECT_EQ (p.lastSource, 2);
}

TEST (LectomatProcessorState, NumbersThatAreNotFiniteKeepTheDefaults)
{
    // A hand-edited or damaged state must not bring NaN or infinity into the figures.
    // The last two overflow the exponent arithmetic of JUCE's own number parser.
    for (const char* text : {"nan", "NaN", "inf", "-inf", "1e400", "-1e400", "1E0002000000077777777777771",
                             "000000000000000000000000000000E0002000000077777777777771"})
    {
        juce::XmlElement root ("Lectomat");
        auto* lastExport = root.createNewChildElement ("LastExport");
        lastExport->setAttribute ("kind", "2");
        lastExport->setAttribute ("rms", text);
        lastExport->setAttribute ("truePeak", text);
        lastExport->setAttribute ("seconds", text);
        // finishedAt lies outside the record, so toValues does not cover it and it gets a check of
        // its own below.
        lastExport->setAttribute ("finishedAt", text);

        LectomatProcessor p;
        restore (p, binaryOf (root));

        for (auto v : toValues (p.lastExport.record))
            EXPECT_TRUE (std::isfinite (v)) << text;

        EXPECT_EQ (p.lastExport.finishedAt, 0) << text;

        const auto again = stateOf (p);
        EXPECT_FALSE (
            juce::String::fromUTF8 ((const char*) again.getData(), (int) again.getSize()).containsIgnoreCase ("inf"))
            << text;
    }
}

TEST (LectomatProcessorState, TextThatIsNotUtf8IsIgnored)
{
    // JUCE's XML reader would read past the end of a multi-byte sequence cut short.
    for (const char* tail : {"\xF0", "\xE2\x88", "\xC3", "\xFF\xFE"})
    {
        const juce::String text =
            "<Lectomat version=\"1\"><LastExport kind=\"2\" finished=\"1\" seconds=\"5\"/></Lectomat>";
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        // The XML before the tail is complete and would give kind 2, so a kind of 0 shows that the
        // whole text was refused. Of the tails, \xF0 opens a sequence of four bytes, \xE2\x88 is
        // two bytes of three, \xC3 is one of two, and \xFF and \xFE do not occur in UTF-8.
        const auto bytes = text.toStdString() + tail;
        // The length counts the tail and no NUL follows, so the cut sequence ends exactly where
        // the data does.
        out.writeInt ((int) bytes.size());
        out.write (bytes.data(), bytes.size());

        LectomatProcessor p;
        p.setStateInformation (out.getData(), (int) out.getDataSize());
        EXPECT_EQ (p.lastExport.record.kind, 0);
    }
}

TEST (LectomatProcessorState, AnExportIsSavedFromItsLastBlockOn)
{
    // The state is read with no timer tick after the render: after its last block, after
    // the block that ends it, after the host prepared again, and after a playback too.
    enum class After
    {
        lastBlock,
        endingBlock,
        prepare,
        playback
    };

    LectomatProcessor reference;
    makeExport (reference);
    const auto expected = reference.lastExport;
    ASSERT_EQ (expected.record.kind, 2);

    for (const auto after : {After::lastBlock, After::endingBlock, After::prepare, After::playback})
    {
        SCOPED_TRACE ((int) after);
        LectomatProcessor p;
        p.setNonRealtime (true);
        Host host (p);
        host.play (150, chapter);

        if (after == After::endingBlock)
            host.stop();

        if (after == After::prepare || after == After::playback)
        {
            // The mode changes before the prepare, so the take has to be saved as the export it
            // was rendered as, not by the mode in force when it ends.
            p.setNonRealtime (false);
            p.prepareToPlay (48000.0, 480);
        }

        if (after == After::playback)
        {
            // These 0.8 s are long enough to be committed as a playback, and still they must not
            // push the waiting render out of the state.
            host.play (80);
            host.stop();
        }

        LectomatProcessor fresh;
        restore (fresh, stateOf (p));
        const auto& got = fresh.lastExport;
        EXPECT_EQ (toValues (got.record), toValues (expected.record));
        // The finish time differs between the two processors, so it is tested for being set and
        // not for equality.
        EXPECT_GT (got.finishedAt, 0);
        ASSERT_NE (got.history, nullptr);
        EXPECT_EQ (got.history->columns, expected.history->columns);
        EXPECT_EQ (got.history->eventsKept, expected.history->eventsKept);
        EXPECT_EQ (got.history->eventsTotal, expected.history->eventsTotal);

        for (int i = 0; i < got.history->columns; ++i)
            EXPECT_EQ (got.history->power[i], expected.history->power[i]) << i;

        // Once the timer has run, the state is still the same export.
        p.pollResults (1.0);
        LectomatProcessor later;
        restore (later, stateOf (p));
        EXPECT_EQ (toValues (later.lastExport.record), toValues (expected.record));
    }
}

TEST (LectomatProcessorState, AShortOrCommittedTakeDoesNotReplaceTheSavedExport)
{
    LectomatProcessor p;
    makeExport (p);
    const auto expected = toValues (p.lastExport.record);

    // A 0.3 s render that the host has not ended: too short to be an export.
    p.setNonRealtime (true);
    Host host (p);
    host.play (30);

    LectomatProcessor fresh;
    restore (fresh, stateOf (p));
    EXPECT_EQ (toValues (fresh.lastExport.record), expected);
}

TEST (LectomatProcessorState, ClearAfterAStalledRenderSavesNoExport)
{
    // A render that the host stopped feeding is committed after 1.5 s; Clear then empties
    // the state although the render never ended.
    LectomatProcessor p;
    p.setNonRealtime (true);
    Host host (p);
    host.play (80);
    p.pollResults (1.0);
    // The first poll saw the 0.8 s rendered so far. This one comes 1.6 s later on the test's clock
    // with no new block in between, over the 1.5 s limit, and so commits the take.
    p.pollResults (2.6);
    ASSERT_EQ (p.lastExport.record.pass, 1);

    p.clearResults();
    const auto state = stateOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("LastExport"), nullptr);

    // The host goes on with it and ends it: it counts again.
    host.play (20);
    host.stop();
    p.pollResults (3.0);
    LectomatProcessor fresh;
    restore (fresh, stateOf (p));
    EXPECT_EQ (fresh.lastExport.record.pass, 1);
    // 80 blocks before the stall and 20 after it make 100, or 1.0 s. The pass is still 1 because
    // the position ran on, so the render resumed as the same take.
    EXPECT_NEAR (fresh.lastExport.record.seconds, 1.0f, 1.0e-5f);
}

TEST (LectomatProcessorState, HostileStatesAreReadAtOnceOrIgnored)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool restored; // false: over the size cap, so the export made before stays
    };

    // A child element is 22 bytes, so 40,000 of them are about 880 KB and are read, while 200,000
    // exceed the cap.
    const Case cases[] {
        {"40,000 attributes", HostileStates::manyAttributesText (40000), true},
        {"40,000 children", HostileStates::manyChildrenText (40000), true},
        {"200,000 children", HostileStates::manyChildrenText (200000), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LectomatProcessor p;
        makeExport (p);
        const auto before = toValues (p.lastExport.record);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        restore (p, HostileStates::binary (c.text));
        // The time covers building the block as well as reading it. The limit is wide enough for a
        // slow machine, yet work that grows with the square of the count would stand out.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0);

        if (c.restored)
        {
            EXPECT_EQ (p.lastExport.record.kind, 2);
            EXPECT_NE (toValues (p.lastExport.record), before);
            EXPECT_EQ (p.lastExport.history, nullptr);
        }
        else
        {
            EXPECT_EQ (toValues (p.lastExport.record), before);
        }
    }

    // What the 40,000 attributes carry among them is read as any state's values.
    LectomatProcessor p;
    restore (p, HostileStates::binary (HostileStates::manyAttributesText (40000)));
    EXPECT_FLOAT_EQ (p.lastExport.record.seconds, 12.5f);
    EXPECT_FLOAT_EQ (p.lastExport.record.rms, -20.0f);
    EXPECT_TRUE (p.lastExport.record.finished);
}

TEST (LectomatProcessorState, AHostThreadSavingWhileRendersRunFindsEachOneAfterItsLastBlock)
{
    // The audio thread renders exports one after another, the message thread polls, and a
    // host thread saves after each render's last block: the state holds that render or a
    // later one.
    LectomatProcessor p;
    p.setNonRealtime (true);
    Host host (p);
    constexpr int renders = 20;
    std::atomic<int> rendered {0};
    std::atomic<bool> done {false};

    std::thread audio (
        [&]
        {
            for (int r = 1; r <= renders; ++r)
            {
                host.play (60, ProcessorTestHost::sine (0.1f + 0.02f * (float) r));
                rendered = r;
                // One second is far over the 2048-frame seek tolerance, so the next block opens a
                // new take without a stop. Render r is therefore pass r.
                host.position += 48000; // the next render starts elsewhere
            }
        });

    std::thread saver (
        [&]
        {
            for (int seen = 0; seen < renders;)
            {
                // Read before the state is fetched: a render that ends in between can raise the
                // pass but not lower it, hence the check for at least r. Renders that end while
                // the saver is busy are skipped.
                const int r = rendered;

                if (r == seen)
                {
                    std::this_thread::yield();
                    continue;
                }

                const auto state = stateOf (p);
                const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
                const auto* lastExport = xml != nullptr ? xml->getChildByName ("LastExport") : nullptr;

                if (lastExport == nullptr)
                {
                    // Leaving the loop here still leads to done = true below; otherwise the
                    // polling loop would not end.
                    ADD_FAILURE() << "saved without render " << r;
                    break;
                }

                EXPECT_GE (lastExport->getIntAttribute ("pass"), r);
                seen = r;
            }

            done = true;
        });

    for (double now = 0.0; ! done; now += 0.001)
        p.pollResults (now);

    // Both threads use p and other locals by reference, so they are joined before those go away.
    audio.join();
    saver.join();
}
