/*
 * Checks the window settings by comparing what the calls return with what the XML file holds. Each
 * value is stored under the setting's name, a dot and the editor's name, and is also kept in
 * memory for the whole process. The tests use that split: they delete the file, make a call, and
 * see from the file whether it wrote and from the return value what memory still holds.
 */
#include <gtest/gtest.h>

#include "tests/common/TestHome.h"
#include "kit/WindowSettings.h"

#include <thread>

namespace
{
juce::File windowFile() { return kittest::talworksFolder().getChildFile ("Window.settings"); }

// The value the file on disk holds for a key, or "<absent>".
juce::String storedOnDisk (const juce::String& key)
{
    // A missing or unparsable file gives a null pointer, so it ends in the same answer as a
    // missing key.
    if (auto xml = juce::parseXML (windowFile()))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == key)
                return e->getStringAttribute ("val");

    return "<absent>";
}

// Tests in one process share the store, so each uses its own editor name, and a
// deleted file shows whether the next call wrote anything.
void forgetFileOnDisk()
{
    // Only the disk is cleared; values in memory stay. The assertion below returns from this
    // helper alone, and the calling test goes on.
    kittest::talworksFolder().deleteRecursively();
    ASSERT_FALSE (windowFile().exists());
}
} // namespace

TEST (WindowSettings, FileLivesInTalworksUnderTheConfigFolder)
{
    EXPECT_EQ (tal::windowSettings().getFile(), windowFile());
    EXPECT_FALSE (kittest::testHome().getChildFile ("Talworks").exists());
}

TEST (WindowSettings, FirstZoomSaveCreatesFolderAndFile)
{
    forgetFileOnDisk();

    tal::saveZoom ("First save", 1.25);

    EXPECT_TRUE (kittest::talworksFolder().isDirectory());
    ASSERT_TRUE (windowFile().existsAsFile());
    EXPECT_EQ (storedOnDisk ("zoom.First save"), "1.25");
    EXPECT_DOUBLE_EQ (tal::getSavedZoom ("First save", 1.0), 1.25);
    EXPECT_FALSE (kittest::testHome().getChildFile ("Talworks").exists());
}

TEST (WindowSettings, SavedZoomDefaultsWhenAbsent) { EXPECT_DOUBLE_EQ (tal::getSavedZoom ("Never saved", 0.85), 0.85); }

TEST (WindowSettings, EqualZoomWritesNothing)
{
    tal::saveZoom ("Equal zoom", 1.25);
    forgetFileOnDisk();

    // Compared with the value in memory, so an equal zoom does not bring back even a deleted file.
    tal::saveZoom ("Equal zoom", 1.25);
    EXPECT_FALSE (windowFile().exists());

    tal::saveZoom ("Equal zoom", 1.5);
    EXPECT_EQ (storedOnDisk ("zoom.Equal zoom"), "1.5");
}

TEST (WindowSettings, AbsentBoolIsWrittenOnceThenLeftAlone)
{
    forgetFileOnDisk();

    // False is also what a missing key could be read as, yet it is written: absent and false count
    // as different.
    tal::setWindowSettingBool ("Absent bool", "showQ7", false);
    EXPECT_EQ (storedOnDisk ("showQ7.Absent bool"), "0");

    forgetFileOnDisk();
    tal::setWindowSettingBool ("Absent bool", "showQ7", false);
    EXPECT_FALSE (windowFile().exists());

    tal::setWindowSettingBool ("Absent bool", "showQ7", true);
    EXPECT_EQ (storedOnDisk ("showQ7.Absent bool"), "1");
    EXPECT_TRUE (tal::getWindowSettingBool ("Absent bool", "showQ7", false));
}

TEST (WindowSettings, TextDifferingOnlyInCaseIsRewritten)
{
    tal::setWindowSettingText ("Case text", "theme", "Dark");
    forgetFileOnDisk();

    tal::setWindowSettingText ("Case text", "theme", "Dark");
    EXPECT_FALSE (windowFile().exists());

    // The comparison is case-sensitive; otherwise Dark would stay in the file.
    tal::setWindowSettingText ("Case text", "theme", "dark");
    EXPECT_EQ (storedOnDisk ("theme.Case text"), "dark");
    EXPECT_EQ (tal::getWindowSettingText ("Case text", "theme", "light"), "dark");
}

TEST (WindowSettings, TwoUsersInOneProcessShareOneObject)
{
    tal::SettingsFile* fromWorker = nullptr;
    std::thread worker ([&] { fromWorker = &tal::windowSettings(); });
    auto* fromHere = &tal::windowSettings();
    // The join must come before fromWorker is read, as the worker writes it without a lock.
    worker.join();

    EXPECT_EQ (fromWorker, fromHere);

    // What one instance stores, another reads without going to disk.
    tal::setWindowSettingText ("Shared", "theme", "light");
    forgetFileOnDisk();
    // The default differs from the stored text, so a lost value would show as dark.
    EXPECT_EQ (tal::getWindowSettingText ("Shared", "theme", "dark"), "light");
}

TEST (WindowSettings, SavesLeaveNoTemporaryFilesBehind)
{
    for (int i = 0; i < 5; ++i)
        tal::saveZoom ("Many saves", 1.0 + i * 0.25);

    // Hidden entries are listed too, since no flag leaves them out. The last of the five saves is
    // 1.0 + 4 x 0.25 = 2.0.
    const auto files = kittest::talworksFolder().findChildFiles (juce::File::findFilesAndDirectories, false);
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0], windowFile());
    EXPECT_DOUBLE_EQ (storedOnDisk ("zoom.Many saves").getDoubleValue(), 2.0);
}

TEST (WindowSettings, FailedSaveKeepsTheValueForThisProcess)
{
    // A plain file where the folder should be makes every save fail.
    kittest::talworksFolder().deleteRecursively();
    // The blocking file can be written only if the folder above it exists.
    ASSERT_TRUE (kittest::talworksFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE (kittest::talworksFolder().replaceWithText ("in the way"));

    tal::setWindowSettingText ("Blocked", "theme", "light");
    tal::saveZoom ("Blocked", 1.75);

    EXPECT_EQ (tal::getWindowSettingText ("Blocked", "theme", "dark"), "light");
    EXPECT_DOUBLE_EQ (tal::getSavedZoom ("Blocked", 1.0), 1.75);
    EXPECT_TRUE (kittest::talworksFolder().existsAsFile());

    // Removed so that later saves can create the folder again. The checks above use EXPECT, which
    // lets the test reach this line even when one fails.
    kittest::talworksFolder().deleteFile();
}
