/*
 * Keeps an on/off flag in step with a settings file. A timer reloads the file only when its write
 * time differs from the last one seen, while setEnabled writes it. Both send a change message only
 * when the flag changes.
 */
#include "kit/InfoSettings.h"

#include "kit/JuceCompat.h"
#include "kit/WindowSettings.h"

namespace tal::detail
{
namespace
{
    constexpr const char* infoStripKey = "infoStrip";
}

InfoSettings::InfoSettings()
{
    file = std::make_unique<SettingsFile> (talworksFile ("Settings"));
    enabled = file->getBoolValue (infoStripKey, true);
    lastWrite = fileTime();
    startTimer (1000);
}

InfoSettings::~InfoSettings()
{
    // The callback dereferences the file object, so the timer stops first.
    stopTimer();
    file.reset();
}

juce::int64 InfoSettings::fileTime() const { return compat::lastWriteMillis (file->getFile()); }

void InfoSettings::timerCallback()
{
    const auto t = fileTime();

    if (t == lastWrite)
        return;

    // Stored before the reload, so a write that lands during it can still show as a difference on
    // the next tick.
    lastWrite = t;
    file->reload();
    const auto v = file->getBoolValue (infoStripKey, true);

    if (v == enabled)
        return;

    enabled = v;
    sendChangeMessage();
}

void InfoSettings::setEnabled (bool shouldBeEnabled)
{
    if (shouldBeEnabled == enabled)
        return;

    enabled = shouldBeEnabled;
    file->setValue (infoStripKey, shouldBeEnabled);
    saveNow (*file);

    // Our own write must not come back as another process's change on the next tick.
    lastWrite = fileTime();
    sendChangeMessage();
}

std::shared_ptr<InfoSettings> sharedInfoSettings()
{
    static juce::SpinLock lock;
    static std::weak_ptr<InfoSettings> current;

    // Held while the object is made, so two callers cannot each create one.
    const juce::SpinLock::ScopedLockType hold (lock);

    if (auto live = current.lock())
        return live;

    std::shared_ptr<InfoSettings> made (new InfoSettings());
    current = made;
    return made;
}
} // namespace tal::detail
