#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Palette.h"
#include "kit/HouseFonts.h"
#include "tests/common/platform/MessagePump.h"

// Shared by the tests of the overlay panels: messages, mouse events and palettes.
namespace paneltest
{
/** Runs the message loop until `done` holds or `timeoutMs` passed; false on time-out. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    return testpump::pumpUntil (done, timeoutMs) >= 0;
}

using testpump::pumpFor;

/** A plain left-button event at a position in the component. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f,
                             0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, false);
}

/** Both palettes, named for the reference images. */
struct Theme
{
    bool dark;
    const char* name;
};

inline const Theme themes[] = {{true, "dark"}, {false, "light"}};

/** House fonts on, as the editor turns them on, and the palette of the theme. */
inline void useTheme (const Theme& theme)
{
    tal::houseFontsEnabled = true;
    setPalette (theme.dark);
}
} // namespace paneltest
