/*
 * Starts the helper program from a folder beside the test executable and returns its output;
 * failures come back as text too, so a caller's comparison shows the reason.
 */
#include "KitTestHelper.h"

namespace kittest
{
juce::String runKitHelper (const juce::StringArray& args)
{
    const auto helper = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("kithelper/lectomat_kithelper");

    if (! helper.existsAsFile())
        return "missing " + helper.getFullPathName();

    juce::StringArray command {helper.getFullPathName()};
    command.addArray (args);

    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return "could not start";

    // Reads until the child closes its output, so it cannot block on a full pipe.
    auto out = process.readAllProcessOutput().trim();
    process.waitForProcessToFinish (10000);
    return out;
}
} // namespace kittest
