#pragma once

#include "kit/SettingsFile.h"

namespace tal
{
/** The process-wide "Window" settings file (Talworks/Window.settings), made on the first
    call and never destroyed; every caller in the process gets the same object.
    [message thread] */
SettingsFile& windowSettings();

/** key + "." + name, e.g. "theme" and "Lectomat" give "theme.Lectomat". [any thread] */
juce::String windowSettingKey (juce::String name, juce::String key);

/** "zoom." + name. [any thread] */
juce::String zoomKey (juce::String name);

/** The zoom stored for an editor name, or defaultScale when none is stored. [message thread] */
double getSavedZoom (juce::String name, double defaultScale);

/** Stores an editor's zoom and saves at once, unless it equals the stored one. [message thread] */
void saveZoom (juce::String name, double scale);

/** A bool under windowSettingKey (name, key), or defaultValue. [message thread] */
bool getWindowSettingBool (juce::String name, juce::String key, bool defaultValue);

/** Stores "1" or "0" and saves at once; an absent key always counts as different.
    [message thread] */
void setWindowSettingBool (juce::String name, juce::String key, bool value);

/** A text under windowSettingKey (name, key), or defaultValue. [message thread] */
juce::String getWindowSettingText (juce::String name, juce::String key, juce::String defaultValue);

/** Stores a text and saves at once unless it is exactly (case-sensitively) the stored one.
    [message thread] */
void setWindowSettingText (juce::String name, juce::String key, juce::String value);

namespace detail
{
    /** Where a Talworks settings file lives: name + ".settings" in the folder Talworks of
        the user's application-data folder (~/.config on Linux, roaming AppData on Windows). */
    juce::File talworksFile (juce::String name);

    /** Writes the changed value of a settings file at once, creating its folder first. */
    void saveNow (SettingsFile& settings);
} // namespace detail
} // namespace tal
