// lectomat_editor_reference FILE FINISHED_AT PASS OUT.png: the plug-in window as it must look
// when the last export is FILE. The file is checked as the Files view checks it
// (measureFile), the result becomes the processor's last export with the given finish time
// and take number (so the clock text matches the host's), and the window is painted into
// OUT.png. Prints one JSON line with the advice's fix and caution titles.
#include "engine/Advice.h"
#include "engine/MeasureFile.h"
#include "plugin/LectomatProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
juce::var adviceTitles (const FileResult& result)
{
    const auto advice = buildAdvice (result.record, result.history.get(), nullptr);
    juce::Array<juce::var> fixes, cautions;

    for (const auto& item : advice.items)
    {
        if (item.kind == AdviceKind::fix)
            fixes.add (item.title);
        else if (item.kind == AdviceKind::caution)
            cautions.add (item.title);
    }

    auto* object = new juce::DynamicObject();
    object->setProperty ("fixes", fixes);
    object->setProperty ("cautions", cautions);
    return object;
}

int paintReference (const juce::File& file, juce::int64 finishedAt, int pass, const juce::File& out)
{
    FileResult result;
    measureFile (
        result, file, [] (float) { return true; }, -1.0, -1.0);

    if (result.error.isNotEmpty() || result.record.kind == 0)
    {
        std::cerr << "couldn't measure " << file.getFullPathName() << ": " << result.error << "\n";
        return 1;
    }

    LectomatProcessor processor;
    ResultSnapshot exported;
    exported.record = result.record;
    exported.record.kind = 2;
    exported.record.pass = pass;
    exported.record.startSeconds = 0.0f;
    exported.finishedAt = finishedAt;
    exported.history = result.history;
    processor.lastExport = exported;
    processor.lastSource = 2;
    ++processor.resultsChanged;

    std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditor());
    window->setVisible (true);

    // A few ticks of the editor's 33 ms timer, as on screen.
    juce::Timer::callAfterDelay (400, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();

    const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "couldn't write " << out.getFullPathName() << "\n";
        return 1;
    }

    std::cout << juce::JSON::toString (adviceTitles (result), true) << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: lectomat_editor_reference FILE FINISHED_AT PASS OUT.png\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    return paintReference (juce::File (juce::String (argv[1])), juce::String (argv[2]).getLargeIntValue(),
                           juce::String (argv[3]).getIntValue(), juce::File (juce::String (argv[4])));
}
