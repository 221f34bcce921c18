#include "tests/common/TestHome.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
// Set before main, and so before anything in JUCE resolves "~". Each test process
// (ctest runs them in parallel) gets its own folder.
struct PrivateHome
{
    PrivateHome()
        : folder (juce::File (LECTOMAT_TEST_SCRATCH_DIR).getChildFile ("home-" + juce::String ((int) getpid())))
    {
        folder.deleteRecursively();
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }

    ~PrivateHome() { folder.deleteRecursively(); }

    juce::File folder;
};

PrivateHome& privateHome()
{
    static PrivateHome home;
    return home;
}

[[maybe_unused]] const auto& homeSetEarly = privateHome();
} // namespace

namespace testhome
{
juce::File testHome() { return privateHome().folder; }

juce::File talworksFolder() { return testHome().getChildFile (".config").getChildFile ("Talworks"); }
} // namespace testhome
