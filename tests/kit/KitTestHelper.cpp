/*
 * Runs the helper program that lies beside the test binary and folds every outcome into one
 * string, so that a caller needs a single comparison. Failures come back as text, not as a failed
 * assertion.
 */
#include "KitTestHelper.h"

namespace kittest
{
juce::String runKitHelper (const juce::StringArray& args, int timeoutMs)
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

    // Its output is a line, which the pipe holds until the process has ended.
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        // Without this a hung helper would outlive the test.
        process.kill();
        return "did not finish within " + juce::String (timeoutMs) + " ms";
    }

    const auto out = process.readAllProcessOutput().trim();
    const auto exitCode = process.getExitCode();
    // Output "1" with exit code 3 becomes "1 (exit code 3)", which no longer equals "1".
    return exitCode == 0 ? out : out + " (exit code " + juce::String (exitCode) + ")";
}
} // namespace kittest
