// lectomat_kithelper set-info-strip 0|1   switches the shared help strip off or on
// lectomat_kithelper get-info-strip       prints 1 or 0
// lectomat_kithelper get-zoom NAME         prints the zoom stored for NAME, or -1
// lectomat_kithelper save-zoom NAME SCALE  stores a zoom and prints it
// Settings are found through HOME, like in any other process of the user.

#include "kit/InfoSettings.h"
#include "kit/WindowSettings.h"

#include <iostream>

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String command (argc > 1 ? argv[1] : "");

    if (command == "get-zoom" && argc > 2)
    {
        std::cout << tal::getSavedZoom (argv[2], -1.0) << std::endl;
        return 0;
    }

    if (command == "save-zoom" && argc > 3)
    {
        tal::saveZoom (argv[2], juce::String (argv[3]).getDoubleValue());
        std::cout << tal::getSavedZoom (argv[2], -1.0) << std::endl;
        return 0;
    }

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

    std::cerr << "usage: lectomat_kithelper set-info-strip 0|1 | get-info-strip | get-zoom NAME | save-zoom NAME SCALE"
              << std::endl;
    return 2;
}
