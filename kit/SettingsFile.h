#pragma once

#include <juce_core/juce_core.h>

namespace tal
{
/** A per-user settings file of the maker's products, in JUCE's XML properties format,
    with the values of juce::PropertySet.

    Not juce::PropertiesFile: that one reads whatever the path holds with JUCE's XML and
    compressed-binary readers, so a named pipe there blocks the caller for ever, a huge or
    endlessly inflating file takes all memory and a deeply nested one overflows the stack.
    Here only a regular file of at most `maximumBytes` is read, through a bounded reader
    (readSettingsXml); anything else counts as an absent file, and the next save replaces
    it with a good one. Saves write a temporary file beside the target and rename it over
    the target, so a reader never sees half a file. */
class SettingsFile : public juce::PropertySet
{
public:
    /** Far above anything the products write (a few hundred bytes). */
    static constexpr size_t maximumBytes = 1 << 20;

    /** Reads the file at once. [any thread] */
    explicit SettingsFile (const juce::File& file);

    const juce::File& getFile() const noexcept { return file; }

    /** Replaces every value by what the file holds now (nothing when it is absent or
        unusable). True when it was read or is absent. [any thread] */
    bool reload();

    /** Writes every value, when some changed since the last write. True when nothing was
        left to write or the write succeeded. [any thread] */
    bool saveIfNeeded();

    /** Writes every value now, creating nothing but the file itself. [any thread] */
    bool save();

    /** A value changed since the last write. [any thread] */
    bool needsToBeSaved() const;

private:
    void propertyChanged() override;

    const juce::File file;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
} // namespace tal
