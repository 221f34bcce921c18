#pragma once

#include <memory>

#include <juce_events/juce_events.h>

#include "kit/SettingsFile.h"

namespace tal::detail
{
/** The help strip's on/off choice, shared by every product of the maker in every
    running process through the key `infoStrip` of Talworks/Settings.settings (absent
    means on). Tells the strips of this process at once when it changes, and notices
    other processes' changes by polling the file's last-write time once a second. */
class InfoSettings : public juce::ChangeBroadcaster, public juce::Timer
{
public:
    InfoSettings();
    ~InfoSettings() override;

    /** The help strip is on. [message thread] */
    bool isEnabled() const noexcept { return enabled; }

    /** Stores the choice and saves it at once, unless it is the current one; tells this
        process's strips with a change message. [message thread] */
    void setEnabled (bool shouldBeEnabled);

    /** Picks up a change that another process wrote to the file. [message thread] */
    void timerCallback() override;

private:
    std::unique_ptr<SettingsFile> file;
    juce::int64 lastWrite = 0;
    bool enabled = true;

    juce::int64 fileTime() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoSettings)
};

/** The process's one InfoSettings, made on first use and alive while anyone holds it;
    the next call after the last holder let go makes a fresh one that reads the file
    again. [message thread] */
std::shared_ptr<InfoSettings> sharedInfoSettings();
} // namespace tal::detail
