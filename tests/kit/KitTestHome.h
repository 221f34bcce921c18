#pragma once

#include <juce_core/juce_core.h>

namespace kittest
{
/** The private home folder this test process runs with: HOME points here from before
    main, so the settings files the kit writes never touch the real user's folders. */
juce::File testHome();

/** The Talworks settings folder inside the test home (~/.config/Talworks). */
juce::File talworksFolder();
} // namespace kittest
