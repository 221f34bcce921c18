// lectomat_kithelper set-info-strip 0|1   switches the shared help strip off or on
// lectomat_kithelper get-info-strip       prints 1 or 0
// Settings are found through HOME, like in any other process of the user.

#include "kit/InfoSettings.h"

#include <iostream>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String command (argc > 1 ? argv[1] : "");
    auto settings = tal::detail::sharedInfoSettings();

    if (command == "set-info-strip" && argc > 2)
    {
        settings->setEnabled (juce::String (argv[2]).getIntValue() != 0);
        std::cout << (settings->isEnabled() ? 1 : 0) << std::endl;
        return 0;
    }

    if (command == "get-info-strip")
    {
        std::cout << (settings->isEnabled() ? 1 : 0) << std::endl;
        return 0;
    }

    std::cerr << "usage: lectomat_kithelper set-info-strip 0|1 | get-info-strip" << std::endl;
    return 2;
}
