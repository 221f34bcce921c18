// lectomat-measure FILE...: measures each file as the program does and prints one JSON line
// per file. For cross-checking results against other tools and for timing; not part of the
// product.
//
//     lectomat-measure --part START END FILE...
//
// measures the part from START to END seconds of each file instead, through the file batch's
// part check as the editor runs it after a drag across the level map.
#include "engine/Advice.h"
#include "engine/FileBatch.h"
#include "engine/FileType.h"
#include "engine/MeasureFile.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

namespace
{
/** A number for the JSON text; non-finite values become null. */
juce::var number (double value) { return std::isfinite (value) ? juce::var (value) : juce::var(); }

// Pairs toValues' numbers with resultValueNames by index, so the two must keep the same order and
// the names must be at least as many as the values. Reordering one alone would print values under
// wrong keys without any error.
juce::var recordJson (const MeasurementRecord& record)
{
    // DynamicObject is reference-counted: the raw pointer gets its owner when the return turns it
    // into a juce::var.
    auto* object = new juce::DynamicObject();
    const auto values = toValues (record);

    for (size_t i = 0; i < values.size(); ++i)
        object->setProperty (resultValueNames[i], number (values[i]));

    object->setProperty ("audioSuite", record.audioSuite);
    return object;
}

// A file without a history gives an empty var, which prints as null, so "history" is present in
// each line. Level columns are given only by their number and width; the events are listed as
// [seconds, peak] pairs.
juce::var historyJson (const std::shared_ptr<const Lectomat::History>& history)
{
    if (history == nullptr)
        return {};

    auto* object = new juce::DynamicObject();
    object->setProperty ("columns", history->columns);
    object->setProperty ("binSeconds", number (history->binSeconds));
    object->setProperty ("eventsKept", history->eventsKept);
    object->setProperty ("eventsTotal", history->eventsTotal);

    juce::Array<juce::var> events;

    // The clamp keeps the index inside the event arrays whatever eventsKept holds: -1 lists
    // nothing, and a count above maxEvents stops at maxEvents. The "eventsKept" printed above is
    // the unclamped number.
    for (int i = 0; i < juce::jlimit (0, Lectomat::History::maxEvents, history->eventsKept); ++i)
        events.add (juce::Array<juce::var> {number (history->eventSeconds[i]), number (history->eventPeak[i])});

    // The var takes a copy of the array, so this has to follow the loop; events added later would
    // not be printed.
    object->setProperty ("events", events);
    return object;
}

juce::var linesJson (const juce::StringArray& lines)
{
    juce::Array<juce::var> array;

    for (const auto& line : lines)
        array.add (line);

    return array;
}

// Both flags are written as they stand, so "passes" appears even where "applies" is false and has
// to be read together with it.
juce::var checkJson (const AdviceResult::Check& check)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("applies", check.applies);
    object->setProperty ("passes", check.passes);
    return object;
}

/** buildAdvice's verdict on the file, as the editor and the report would show it. */
juce::var adviceJson (const FileResult& result)
{
    const auto advice = buildAdvice (result.record, result.history.get(), &result);
    auto* object = new juce::DynamicObject();

    object->setProperty ("level", checkJson (advice.level));
    object->setProperty ("peaks", checkJson (advice.peaks));
    object->setProperty ("noise", checkJson (advice.noise));
    object->setProperty ("headRoomTone", checkJson (advice.headRoomTone));
    object->setProperty ("tailRoomTone", checkJson (advice.tailRoomTone));
    object->setProperty ("length", checkJson (advice.length));
    object->setProperty ("mp3Settings", checkJson (advice.mp3Settings));

    object->setProperty ("truePeakRisk", advice.truePeakRisk);
    object->setProperty ("soundsEdited", advice.soundsEdited);
    object->setProperty ("wrongSampleRate", advice.wrongSampleRate);
    object->setProperty ("justOver", advice.justOver);
    object->setProperty ("shortHeadRoomTone", advice.shortHeadRoomTone);
    object->setProperty ("shortTailRoomTone", advice.shortTailRoomTone);

    object->setProperty ("countFailed", advice.countFailed());
    object->setProperty ("summary", advice.summary);

    // Indexed by item.kind: 0 is fix, 1 pass, 2 caution. A new kind needs a name here and a wider
    // range check below.
    static const char* const kindNames[] = {"fix", "pass", "caution"};
    juce::Array<juce::var> items;

    for (const auto& item : advice.items)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("kind", item.kind);
        // The range is tested before the lookup, so a kind of 3 prints "unknown" beside its number
        // instead of reading past the array.
        entry->setProperty ("kindName", item.kind >= 0 && item.kind <= 2 ? kindNames[item.kind] : "unknown");
        entry->setProperty ("title", item.title);
        entry->setProperty ("lines", linesJson (item.lines));
        entry->setProperty ("companionSteps", linesJson (item.companionSteps));
        items.add (entry);
    }

    object->setProperty ("items", items);
    return object;
}

/** Everything printed for one file; further facts about a result belong here. */
juce::var resultJson (const juce::File& file, const FileResult& result, double elapsedSeconds)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("path", file.getFullPathName());
    object->setProperty ("type", (int) result.type);
    object->setProperty ("fileName", result.fileName);
    object->setProperty ("sampleRate", number (result.sampleRate));
    object->setProperty ("channels", result.channels);
    object->setProperty ("minKbps", result.minKbps);
    object->setProperty ("maxKbps", result.maxKbps);
    object->setProperty ("cbr", result.cbr);
    object->setProperty ("partStart", number (result.partStart));
    object->setProperty ("partEnd", number (result.partEnd));
    object->setProperty ("format", describeFormat (result));
    object->setProperty ("record", recordJson (result.record));
    object->setProperty ("history", historyJson (result.history));
    object->setProperty ("error", result.error);
    object->setProperty ("advice", adviceJson (result));
    object->setProperty ("elapsed", number (elapsedSeconds));
    return object;
}

/** A part as the editor checks it: the whole file through the batch first, then the part
    re-check of its entry. The part's result, or the whole file's when that failed; elapsed
    gets the seconds the part check took.
*/
FileResult measurePartThroughBatch (const juce::File& file, float start, float end, double& elapsed)
{
    Lectomat::FileBatch batch;
    const auto index = batch.addFiles ({file.getFullPathName()});

    if (index < 0)
    {
        FileResult result;
        result.fileName = file.getFileName();
        result.error = "Couldn't read this file."; // the batch takes audio files only
        return result;
    }

    const auto waitFor = [&batch, index] (auto&& ended)
    {
        for (;;)
        {
            const auto entries = batch.snapshot();

            if (ended (entries[(size_t) index]))
                return entries[(size_t) index];

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    };

    const auto checked = waitFor ([] (const Lectomat::FileBatch::Entry& e) { return e.state >= 2; });

    if (checked.state != 2)
        return checked.result;

    const auto began = juce::Time::getMillisecondCounterHiRes();
    batch.checkPart (index, start, end);
    auto part = waitFor ([] (const Lectomat::FileBatch::Entry& e) { return e.partState >= 2; }).partResult;
    elapsed = (juce::Time::getMillisecondCounterHiRes() - began) / 1000.0;
    return part;
}

int usage()
{
    std::cerr << "usage: lectomat-measure [--part START END] FILE...\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    int first = 1;
    bool part = false;
    float partStart = 0.0f, partEnd = 0.0f;

    if (argc > 1 && juce::String (argv[1]) == "--part")
    {
        if (argc < 5)
            return usage();

        part = true;
        partStart = juce::String (argv[2]).getFloatValue();
        partEnd = juce::String (argv[3]).getFloatValue();
        first = 4;
    }

    if (argc <= first)
        return usage();

    for (int i = first; i < argc; ++i)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[i]));
        FileResult result;
        double elapsed = 0.0;

        if (part)
        {
            result = measurePartThroughBatch (file, partStart, partEnd, elapsed);
        }
        else
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            measureFile (
                result, file, [] (float) { return true; }, 0.0, -1.0);
            elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        }

        std::cout << juce::JSON::toString (resultJson (file, result, elapsed), true).toStdString() << std::endl;
    }

    return 0;
}
