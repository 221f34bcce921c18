#include "editor/LectomatEditor.h"

#include "kit/WindowSettings.h"

// The companion plug-in is found by its bundle in the standard VST3 folders of Linux: the
// user's own, then the system's and the local administrator's. Nothing is loaded.
bool isQ7Installed()
{
    const juce::File candidates[] = {
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Q-7.vst3"),
        juce::File ("/usr/lib/vst3/Q-7.vst3"),
        juce::File ("/usr/local/lib/vst3/Q-7.vst3"),
    };

    for (const auto& candidate : candidates)
        if (candidate.exists())
            return true;

    return false;
}

void LectomatEditor::onQ7SwitchClicked()
{
    showQ7 = q7Switch.getToggleState();
    tal::setWindowSettingBool ("Lectomat", "showQ7", showQ7);
    repaint (adviceArea);
}
