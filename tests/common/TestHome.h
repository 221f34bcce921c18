#pragma once

#include <juce_core/juce_core.h>

// Every test program runs with a private home folder: HOME points there from before main,
// so the settings files the kit and the editor write never touch the real user's folders.
namespace testhome
{
/** The private home folder of this test process. */
juce::File testHome();

/** The Talworks settings folder inside the test home (~/.config/Talworks). */
juce::File talworksFolder();
} // namespace testhome

namespace kittest
{
using testhome::talworksFolder;
using testhome::testHome;
} // namespace kittest
