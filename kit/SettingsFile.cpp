/*
 * Loads all values through the size-limited reader and writes them back as XML, with a flag that
 * spares needless writes. Reading and parsing work on locals before the lock is taken; the
 * property set's own lock then guards the values and the flag.
 */
#include "kit/SettingsFile.h"

#include "kit/SettingsXml.h"
#include "kit/platform/SmallFileRead.h"

namespace tal
{
SettingsFile::SettingsFile (const juce::File& f)
    : juce::PropertySet (false)
    , file (f)
{
    reload();
}

bool SettingsFile::reload()
{
    juce::MemoryBlock bytes;
    std::optional<std::map<juce::String, juce::String>> values;

    if (platform::readSmallRegularFile (file, maximumBytes, bytes))
        values = detail::readSettingsXml ((const char*) bytes.getData(), bytes.getSize());

    const juce::ScopedLock hold (getLock());
    auto& all = getAllProperties();
    all.clear();

    if (values.has_value())
        all.addMap (*values);

    return values.has_value() || ! file.exists();
}

bool SettingsFile::saveIfNeeded()
{
    // save takes this lock again, which works because JUCE's CriticalSection is re-entrant.
    const juce::ScopedLock hold (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock hold (getLock());
    return needsWriting;
}

bool SettingsFile::save()
{
    const juce::ScopedLock hold (getLock());

    if (file == juce::File() || file.isDirectory())
        return false;

    // Values go in as text attributes, which JUCE's reader takes as well; each is put in
    // front, so that building the document stays linear in the number of values.
    juce::XmlElement document ("PROPERTIES");
    const auto& all = getAllProperties();

    // Runs backwards, so that prepending leaves the keys in order.
    for (auto i = all.size(); --i >= 0;)
    {
        auto* value = new juce::XmlElement ("VALUE");
        value->setAttribute ("name", all.getAllKeys()[i]);
        value->setAttribute ("val", all.getAllValues()[i]);
        document.prependChildElement (value);
    }

    if (! document.writeTo (file, {}))
        return false;

    // Reached only after a successful write: a failed one leaves the flag set, and the next
    // saveIfNeeded tries again.
    needsWriting = false;
    return true;
}

void SettingsFile::propertyChanged()
{
    const juce::ScopedLock hold (getLock());
    needsWriting = true;
}
} // namespace tal
