/*
 * Plants broken, oversized or odd files where the settings are kept and checks that they read as
 * absent and that the next save replaces them. One shared table pairs a label with a function that
 * makes the bad file at a given path, and two of the tests walk it: one judges what separate
 * helper processes print, the other a setting held and watched in this process. expectGoodFile
 * then inspects what a save left on disk. The tests share one settings folder, so each empties it
 * first and deletes it at the end.
 */
#include <gtest/gtest.h>

#include "KitTestHelper.h"
#include "KitTestMessages.h"
#include "tests/common/TestHome.h"
#include "kit/InfoSettings.h"

#include <sys/stat.h>
#include <unistd.h>

// Settings files are the user's, and any program of the user can write them: whatever a
// file holds, a program of the maker starts with its defaults, and its next save writes a
// good file in its place.
namespace
{
juce::File settingsFile (const juce::String& name)
{
    return kittest::talworksFolder().getChildFile (name + ".settings");
}

juce::String goodSettings (const juce::String& key, const juce::String& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"" + key + "\" val=\"" + value
           + "\"/>\n</PROPERTIES>\n";
}

// Written as it is: replaceWithText would make every "\n" a "\r\n".
bool writeText (const juce::File& file, const juce::String& text)
{
    return file.replaceWithText (text, false, false, "\n");
}

// Appends to one growing stream, so tens of thousands of copies don't copy the whole text again
// each time.
juce::String repeated (const juce::String& text, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << text;

    return out.toString();
}

// JUCE's compressed properties form: its magic number, then a gzip stream holding a count
// of values and the values; this one holds one endless key of 64 MB and no NUL.
void writeEndlessCompressed (const juce::File& file)
{
    juce::FileOutputStream out (file);
    // JUCE opens an existing file for appending, so rewinding and truncating are what make this a
    // replacement.
    out.setPosition (0);
    out.truncate();
    out.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
    // Declared after `out` and so destroyed before it: the end of the gzip stream is written while
    // the file is still open.
    juce::GZIPCompressorOutputStream zipped (out, 1);
    zipped.writeInt (0x7fffffff);
    // Left uninitialised (false), hence the fill. Equal letters compress to a small fraction, so
    // the file stays small on disk and only unpacking it reveals the 64 MB.
    const juce::HeapBlock<char> block (1 << 20, false);
    std::fill (block.get(), block.get() + (1 << 20), 'a');

    for (int i = 0; i < 64; ++i)
        zipped.write (block.get(), 1 << 20);
}

struct Hostile
{
    const char* name;
    // Must return void, because the ASSERT macros used inside return from the function they stand
    // in.
    std::function<void (const juce::File&)> write;
    bool isFolder = false; // the user's: never replaced, and saves over it fail quietly
};

// Built once, on the first call. Where an entry holds a zoom it is 1.75, a value the tests never
// expect back, so a reader that took anything from the file would show it. The last entry drops 20
// characters: 18 are the closing text after the value, the other two are "75", so the file ends
// inside the attribute at val="1.
const std::vector<Hostile>& hostileFiles()
{
    static const std::vector<Hostile> files {
        {"30,000 nested elements",
         [] (const juce::File& f) {
             // No element is closed, the root included. At about 90 KB the file is far below the
             // size limit, so depth is what is tested: a reader that calls itself for each level
             // would need 30,000 nested calls.
             ASSERT_TRUE (
                 writeText (f, "<PROPERTIES><VALUE name=\"zoom.Hostile\" val=\"1.75\"/>" + repeated ("<a>", 30000)));
         }},
        {"nesting in a value",
         [] (const juce::File& f)
         {
             // Every element is closed this time, so only the depth can speak against the file.
             ASSERT_TRUE (writeText (f, "<PROPERTIES><VALUE name=\"zoom.Hostile\">" + repeated ("<a>", 30000)
                                            + repeated ("</a>", 30000) + "</VALUE></PROPERTIES>"));
         }},
        {"a named pipe", [] (const juce::File& f) { ASSERT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }},
        {"a folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); }, true},
        {"200 MB",
         [] (const juce::File& f)
         {
             ASSERT_TRUE (writeText (f, goodSettings ("zoom.Hostile", "1.75")));
             // Lengthens the file to 209,715,200 bytes: the good text stays at the front and zeros
             // follow it.
             ASSERT_EQ (truncate (f.getFullPathName().toRawUTF8(), 200 << 20), 0);
         }},
        {"1 MB and a byte",
         [] (const juce::File& f)
         {
             const auto good = goodSettings ("zoom.Hostile", "1.75");
             // The 7 is the length of the comment's own marks, 4 for the opening and 3 for the
             // closing, so the total is 1,048,577 bytes. It differs from the file the size limit
             // test below expects to be read by a single dash.
             const auto padding = (1 << 20) + 1 - good.getNumBytesAsUTF8() - 7;
             ASSERT_TRUE (writeText (f, good + "<!--" + juce::String::repeatedString ("-", (int) padding) + "-->"));
             ASSERT_EQ (f.getSize(), (1 << 20) + 1);
         }},
        {"compressed, endless", writeEndlessCompressed},
        {"4,097 values",
         [] (const juce::File& f)
         {
             // About 160 KB, so the count is what matters and not the size.
             ASSERT_TRUE (writeText (f, "<PROPERTIES>" + repeated ("<VALUE name=\"zoom.Hostile\" val=\"1.75\"/>", 4097)
                                            + "</PROPERTIES>"));
         }},
        {"cut short", [] (const juce::File& f)
         { ASSERT_TRUE (writeText (f, goodSettings ("zoom.Hostile", "1.75").dropLastCharacters (20))); }},
    };
    return files;
}

// The folder is made again because mkfifo and its like do not create missing parents.
void clearTalworks()
{
    kittest::talworksFolder().deleteRecursively();
    ASSERT_TRUE (kittest::talworksFolder().createDirectory());
}

// A save has put a good, small, regular file in the hostile one's place.
void expectGoodFile (const juce::File& file, const juce::String& key, const juce::String& value)
{
    struct stat info
    {
    };
    // lstat does not follow a symbolic link, so a link left in the file's place fails the next
    // check. It opens nothing either, whereas opening a pipe that nobody writes to would block the
    // test.
    ASSERT_EQ (lstat (file.getFullPathName().toRawUTF8(), &info), 0);
    ASSERT_TRUE (S_ISREG (info.st_mode));
    ASSERT_LT (info.st_size, 1000); // before JUCE's reader sees it
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    auto* element = xml->getChildByAttribute ("name", key);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("val"), value);
}
} // namespace

TEST (HostileSettings, AProgramStartsWithItsDefaultsAndItsNextSaveWritesAGoodFile)
{
    for (const auto& hostile : hostileFiles())
    {
        SCOPED_TRACE (hostile.name);
        clearTalworks();
        hostile.write (settingsFile ("Window"));
        hostile.write (settingsFile ("Settings"));

        // Times both reads together. The counter is unsigned, so the difference stays right even
        // if it wraps in between.
        const auto started = juce::Time::getMillisecondCounter();
        // A helper that hangs or crashes returns a text other than the expected one, so these
        // comparisons also catch that.
        EXPECT_EQ (kittest::runKitHelper ({"get-zoom", "Hostile"}, 5000), "-1");
        EXPECT_EQ (kittest::runKitHelper ({"get-info-strip"}, 5000), "1");
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u);

        if (hostile.isFolder)
            continue;

        EXPECT_EQ (kittest::runKitHelper ({"save-zoom", "Hostile", "1.25"}, 5000), "1.25");
        expectGoodFile (settingsFile ("Window"), "zoom.Hostile", "1.25");
        // A new process reads the zoom back, so the value must have come from the disk.
        EXPECT_EQ (kittest::runKitHelper ({"get-zoom", "Hostile"}, 5000), "1.25");

        EXPECT_EQ (kittest::runKitHelper ({"set-info-strip", "0"}, 5000), "0");
        expectGoodFile (settingsFile ("Settings"), "infoStrip", "0");
    }

    kittest::talworksFolder().deleteRecursively();
}

// The counterpart of the entry one byte larger: exactly 1,048,576 bytes are still accepted, and
// 1.75 comes back.
TEST (HostileSettings, AGoodFileAtTheSizeLimitIsRead)
{
    clearTalworks();
    const auto good = goodSettings ("zoom.Hostile", "1.75");
    const auto padding = (1 << 20) - good.getNumBytesAsUTF8() - 7;
    ASSERT_TRUE (
        writeText (settingsFile ("Window"), good + "<!--" + juce::String::repeatedString ("-", (int) padding) + "-->"));
    ASSERT_EQ (settingsFile ("Window").getSize(), 1 << 20);

    EXPECT_EQ (kittest::runKitHelper ({"get-zoom", "Hostile"}, 5000), "1.75");
    kittest::talworksFolder().deleteRecursively();
}

TEST (HostileSettings, TheWatchedFileTurnedHostileWhileRunningCountsAsAbsent)
{
    clearTalworks();
    auto settings = tal::detail::sharedInfoSettings();

    for (const auto& hostile : hostileFiles())
    {
        // A folder cannot be renamed over a regular file, so this entry has no place here.
        if (hostile.isFolder)
            continue;

        SCOPED_TRACE (hostile.name);
        // An absent file means on, so the setting has to be off for the hostile file to cause a
        // visible change.
        settings->setEnabled (false);
        ASSERT_FALSE (settings->isEnabled());

        // Made beside the file and moved over it, as an editor saves; a little later than
        // our own write, so that its time differs.
        juce::Thread::sleep (20);
        const auto aside = kittest::talworksFolder().getChildFile ("aside");
        hostile.write (aside);
        ASSERT_EQ (
            std::rename (aside.getFullPathName().toRawUTF8(), settingsFile ("Settings").getFullPathName().toRawUTF8()),
            0);

        const auto took = kittest::pumpUntil ([&] { return settings->isEnabled(); }, 3000);
        EXPECT_GE (took, 0) << "a hostile file must read as absent: on";
        // A timeout gives a negative number, which would pass this line; the check above rules it
        // out.
        EXPECT_LE (took, 1500);

        settings->setEnabled (false);
        expectGoodFile (settingsFile ("Settings"), "infoStrip", "0");
    }

    // Lets go of the setting before its folder goes, so that nothing is still watching it and a
    // later test gets a fresh read.
    settings.reset();
    kittest::talworksFolder().deleteRecursively();
}
