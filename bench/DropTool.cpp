// Developers' tool: drops the files or folders given on the standalone program's editor,
// shown in a window as the program shows it, and runs the message loop until the editor
// lists every file the drop added as checked. A watchdog timer on the message thread
// records the longest gap between its ticks: how long the message thread stalled while
// the files were checked.
//
//     lectomat-drop FILE...
//
// Prints one JSON line: the files listed, how many are unreadable, the time from the drop
// to the last file shown as checked, the longest watchdog gap, how long the drop call
// itself took and the editor's entry point used.
#include "editor/LectomatEditor.h"
#include "plugin/LectomatProcessor.h"
#include "plugin/LectomatWindow.h"

#include <cstdio>

namespace
{
constexpr int watchdogMs = 5;

/** Ticks on the message thread and keeps the longest gap between two ticks. */
struct Watchdog : juce::Timer
{
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (last > 0.0)
        {
            longest = std::max (longest, now - last);
            if (dropEnd > 0.0)
                afterDrop = std::max (afterDrop, now - std::max (last, dropEnd));
        }

        last = now;
    }

    double last = 0.0, longest = 0.0;
    double dropEnd = 0.0;   // when the drop call returned
    double afterDrop = 0.0; // the longest gap since then
};

/** Waits for the editor to have added the drop and to show every file as done or unreadable. */
struct Finish : juce::Timer
{
    Finish (LectomatEditor& e, std::function<void()> done)
        : editor (e)
        , onDone (std::move (done))
    {
    }

    void timerCallback() override
    {
        if (editor.pendingAdds > 0)
            return;

        for (const auto& entry : editor.fileSnapshot)
            if (entry.state < 2)
                return;

        finishedAt = juce::Time::getMillisecondCounterHiRes();
        stopTimer();
        onDone();
    }

    LectomatEditor& editor;
    std::function<void()> onDone;
    double finishedAt = 0.0;
};

} // namespace

/** A JUCE application, as the program is: JUCE then takes X errors as the program does. */
class DropTool : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "lectomat-drop"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        for (const auto& argument : getCommandLineParameterArray())
            paths.add (juce::File::getCurrentWorkingDirectory().getChildFile (argument).getFullPathName());

        if (paths.isEmpty())
        {
            std::fprintf (stderr, "usage: lectomat-drop FILE...\n");
            setApplicationReturnValue (2);
            quit();
            return;
        }

        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<LectomatProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        window = std::make_unique<juce::DocumentWindow> (
            "Lectomat", juce::Colours::black, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton);
        window->setUsingNativeTitleBar (true);
        window->setContentOwned (processor->createEditorIfNeeded(), true);
        window->centreWithSize (window->getWidth(), window->getHeight());
        window->setVisible (true);

        auto* content = dynamic_cast<LectomatWindow*> (window->getContentComponent());

        if (content == nullptr || content->editor == nullptr)
        {
            std::fprintf (stderr, "lectomat-drop: the processor made no LectomatWindow\n");
            setApplicationReturnValue (1);
            quit();
            return;
        }

        editor = content->editor.get();
        finish = std::make_unique<Finish> (*editor, [this] { report(); });

        // The window is shown and painted for 500 ms, the watchdog ticks 100 ms on an idle
        // editor, then the files are dropped.
        juce::Timer::callAfterDelay (500, [this] { watchdog.startTimer (watchdogMs); });
        juce::Timer::callAfterDelay (600, [this] { drop(); });
    }

    void shutdown() override
    {
        finish.reset();
        window.reset();
        processor.reset();
    }

private:
    void drop()
    {
        idleGap = watchdog.longest;
        watchdog.longest = 0.0;
        start = juce::Time::getMillisecondCounterHiRes();
        editor->filesDropped (paths, editor->getWidth() / 2, editor->getHeight() / 2);

        dropMs = juce::Time::getMillisecondCounterHiRes() - start;
        watchdog.dropEnd = juce::Time::getMillisecondCounterHiRes();

        finish->startTimer (10);
    }

    void report()
    {
        watchdog.stopTimer();
        int unreadable = 0;

        for (const auto& e : editor->fileSnapshot)
            unreadable += e.state == 3 ? 1 : 0;

        std::printf ("{\"files\": %d, \"unreadable\": %d, \"elapsed\": %.6f, \"longestGapMs\": %.3f, "
                     "\"idleGapMs\": %.3f, \"dropMs\": %.3f, \"longestAfterDropMs\": %.3f, \"watchdogMs\": %d, "
                     "\"entry\": \"%s\"}\n",
                     (int) editor->fileSnapshot.size(), unreadable, (finish->finishedAt - start) / 1000.0,
                     watchdog.longest, idleGap, dropMs, watchdog.afterDrop, watchdogMs, entry);
        std::fflush (stdout);
        quit();
    }

    juce::StringArray paths;
    std::unique_ptr<LectomatProcessor> processor;
    std::unique_ptr<juce::DocumentWindow> window;
    LectomatEditor* editor = nullptr;
    Watchdog watchdog;
    std::unique_ptr<Finish> finish;
    double idleGap = 0.0, start = 0.0, dropMs = 0.0;
    const char* entry = "filesDropped";
};

START_JUCE_APPLICATION (DropTool)
