// Developers' tool: checks the files given through the file batch, as the program does,
// and prints how long the whole batch took and each file's state.
//
//     lectomat-batch FILE...
#include "engine/FileBatch.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray paths;
    for (int i = 1; i < argc; ++i)
        paths.add (
            juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[i])).getFullPathName());

    if (paths.isEmpty())
    {
        std::fprintf (stderr, "usage: lectomat-batch FILE...\n");
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    int finished = 0, unreadable = 0;

    {
        Lectomat::FileBatch batch;
        batch.addFiles (paths);

        for (;;)
        {
            const auto entries = batch.snapshot();
            finished = unreadable = 0;

            for (const auto& e : entries)
            {
                finished += e.state >= 2 ? 1 : 0;
                unreadable += e.state == 3 ? 1 : 0;
            }

            if (finished == (int) entries.size())
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf ("{\"files\": %d, \"unreadable\": %d, \"elapsed\": %.6f}\n", finished, unreadable, elapsed.count());
    return 0;
}
