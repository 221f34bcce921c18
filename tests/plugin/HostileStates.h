#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Plug-in states as a careless or hostile host could hand them over, written as text
// (building them through juce::XmlElement would itself take quadratic time).
namespace HostileStates
{
/** The text in JUCE's binary XML form: magic, length, the text and a NUL. */
inline juce::MemoryBlock binary (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** One LastExport with `count` attributes besides its values (40,000: about 430 KB). */
inline std::string manyAttributesText (int count)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Lectomat version=\"1\">\r\n"
                       "  <LastExport kind=\"2.0\" finished=\"1.0\" seconds=\"12.5\" rms=\"-20.0\"";

    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"1\"";

    return text + "/>\r\n</Lectomat>\r\n";
}

/** `count` LastExport children of the root (200,000: about 4.4 MB). */
inline std::string manyChildrenText (int count)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Lectomat version=\"1\">";

    for (int i = 0; i < count; ++i)
        text += "<LastExport kind=\"2\"/>";

    return text + "</Lectomat>\r\n";
}
} // namespace HostileStates
