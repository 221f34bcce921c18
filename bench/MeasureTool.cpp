// lectomat-measure FILE...: measures each file as the program does and prints one JSON line
// per file. For cross-checking results against other tools and for timing; not part of the
// product.
#include "engine/FileType.h"
#include "engine/MeasureFile.h"

#include <cmath>
#include <iostream>

namespace
{
    /** A number for the JSON text; non-finite values become null. */
    juce::var number (double value)
    {
        return std::isfinite (value) ? juce::var (value) : juce::var();
    }

    juce::var recordJson (const MeasurementRecord& record)
    {
        auto* object = new juce::DynamicObject();
        const auto values = toValues (record);

        for (size_t i = 0; i < values.size(); ++i)
            object->setProperty (resultValueNames[i], number (values[i]));

        object->setProperty ("audioSuite", record.audioSuite);
        return object;
    }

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

        for (int i = 0; i < juce::jlimit (0, Lectomat::History::maxEvents, history->eventsKept); ++i)
            events.add (juce::Array<juce::var> { number (history->eventSeconds[i]), number (history->eventPeak[i]) });

        object->setProperty ("events", events);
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
        object->setProperty ("elapsed", number (elapsedSeconds));
        return object;
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: lectomat-measure FILE...\n";
        return 2;
    }

    for (int i = 1; i < argc; ++i)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[i]));
        FileResult result;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        measureFile (result, file, [] (float) { return true; }, 0.0, -1.0);
        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

        std::cout << juce::JSON::toString (resultJson (file, result, elapsed), true).toStdString() << std::endl;
    }

    return 0;
}
