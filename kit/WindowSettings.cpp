#include "kit/WindowSettings.h"

namespace tal
{
namespace detail
{
    juce::File talworksFile (juce::String name)
    {
        // Beside every other program's settings (~/.config on Linux), not in a visible
        // ~/Talworks folder in the home directory.
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Talworks")
            .getChildFile (name + ".settings");
    }

    void saveNow (SettingsFile& settings)
    {
        // A failed save is not reported: the value stays in memory for this process.
        settings.getFile().getParentDirectory().createDirectory();
        settings.saveIfNeeded();
    }
} // namespace detail

SettingsFile& windowSettings()
{
    // Plug-in instances come and go, the file object stays until the process ends. Every
    // setter saves at once, so destroying it at exit writes nothing.
    static SettingsFile settings (detail::talworksFile ("Window"));
    return settings;
}

juce::String windowSettingKey (juce::String name, juce::String key) { return key + "." + name; }

juce::String zoomKey (juce::String name) { return "zoom." + name; }

double getSavedZoom (juce::String name, double defaultScale)
{
    return windowSettings().getDoubleValue (zoomKey (name), defaultScale);
}

void saveZoom (juce::String name, double scale)
{
    auto& settings = windowSettings();
    const auto key = zoomKey (name);

    if (juce::approximatelyEqual (settings.getDoubleValue (key, -1.0), scale))
        return;

    settings.setValue (key, scale);
    detail::saveNow (settings);
}

bool getWindowSettingBool (juce::String name, juce::String key, bool defaultValue)
{
    return windowSettings().getBoolValue (windowSettingKey (name, key), defaultValue);
}

void setWindowSettingBool (juce::String name, juce::String key, bool value)
{
    auto& settings = windowSettings();
    const auto fullKey = windowSettingKey (name, key);

    if (settings.getBoolValue (fullKey, ! value) == value)
        return;

    settings.setValue (fullKey, value);
    detail::saveNow (settings);
}

juce::String getWindowSettingText (juce::String name, juce::String key, juce::String defaultValue)
{
    return windowSettings().getValue (windowSettingKey (name, key), defaultValue);
}

void setWindowSettingText (juce::String name, juce::String key, juce::String value)
{
    auto& settings = windowSettings();
    const auto fullKey = windowSettingKey (name, key);

    if (settings.getValue (fullKey, {}) == value)
        return;

    settings.setValue (fullKey, value);
    detail::saveNow (settings);
}
} // namespace tal
