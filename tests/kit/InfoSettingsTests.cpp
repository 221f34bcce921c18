#include <gtest/gtest.h>

#include "KitTestHelper.h"
#include "tests/common/TestHome.h"
#include "KitTestMessages.h"
#include "kit/InfoSettings.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
juce::File settingsFile() { return kittest::talworksFolder().getChildFile ("Settings.settings"); }

struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b)
        : broadcaster (b)
    {
        broadcaster.addChangeListener (this);
    }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// Each test starts from a missing file and a fresh setting (held by nobody).
struct InfoSettingsTest : ::testing::Test
{
    void SetUp() override { kittest::talworksFolder().deleteRecursively(); }
};
} // namespace

TEST_F (InfoSettingsTest, AbsentFileMeansOnAndTheFirstSwitchCreatesIt)
{
    auto settings = tal::detail::sharedInfoSettings();
    EXPECT_TRUE (settings->isEnabled());
    EXPECT_FALSE (settingsFile().exists());

    settings->setEnabled (false);

    ASSERT_TRUE (settingsFile().existsAsFile());
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    auto* value = xml->getChildByAttribute ("name", "infoStrip");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("val"), "0");
}

TEST_F (InfoSettingsTest, OneObjectWhileHeldAndAFreshReadAfterTheLastLetsGo)
{
    auto first = tal::detail::sharedInfoSettings();
    auto second = tal::detail::sharedInfoSettings();
    EXPECT_EQ (first, second);

    first->setEnabled (false);
    std::weak_ptr<tal::detail::InfoSettings> watch = first;
    first.reset();
    second.reset();
    EXPECT_TRUE (watch.expired());

    // Written behind this process's back while nobody holds the setting.
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile other (settingsFile(), options);
    other.setValue ("infoStrip", true);
    ASSERT_TRUE (other.save());

    EXPECT_TRUE (tal::detail::sharedInfoSettings()->isEnabled());
}

TEST_F (InfoSettingsTest, SwitchInThisProcessIsToldAtOnceAndNotEchoed)
{
    auto settings = tal::detail::sharedInfoSettings();
    ChangeCounter changes (*settings);

    settings->setEnabled (false);
    settings->setEnabled (false);
    kittest::pumpMessagesFor (50);
    EXPECT_EQ (changes.count, 1);

    // Two timer ticks later our own save has still not come back as a change.
    kittest::pumpMessagesFor (2200);
    EXPECT_EQ (changes.count, 1);
    EXPECT_FALSE (settings->isEnabled());
}

TEST_F (InfoSettingsTest, AnotherProcessSwitchIsFollowedWithinAboutASecond)
{
    auto settings = tal::detail::sharedInfoSettings();
    ChangeCounter changes (*settings);
    ASSERT_TRUE (settings->isEnabled());

    ASSERT_EQ (kittest::runKitHelper ({"set-info-strip", "0"}), "0");
    const auto took = kittest::pumpUntil ([&] { return ! settings->isEnabled(); }, 3000);
    EXPECT_GE (took, 0) << "the other process's switch was not seen";
    EXPECT_LE (took, 1500);
    EXPECT_EQ (changes.count, 1);

    // Our switch back reaches the other process, and is not echoed here.
    settings->setEnabled (true);
    EXPECT_EQ (kittest::runKitHelper ({"get-info-strip"}), "1");
    kittest::pumpMessagesFor (1500);
    EXPECT_EQ (changes.count, 2);
    EXPECT_TRUE (settings->isEnabled());

    // Two switches in quick succession, well inside one second, are both seen.
    ASSERT_EQ (kittest::runKitHelper ({"set-info-strip", "0"}), "0");
    EXPECT_GE (kittest::pumpUntil ([&] { return ! settings->isEnabled(); }, 3000), 0);
    settings->setEnabled (true);
    ASSERT_EQ (kittest::runKitHelper ({"set-info-strip", "0"}), "0");
    EXPECT_GE (kittest::pumpUntil ([&] { return ! settings->isEnabled(); }, 3000), 0);
}

TEST_F (InfoSettingsTest, HandEditedFileIsFollowed)
{
    auto settings = tal::detail::sharedInfoSettings();
    settings->setEnabled (false);

    // The file system stamps writes with a coarse clock (a few milliseconds on Linux): an
    // edit in the same tick as our own save would carry the same time and go unseen.
    juce::Thread::sleep (50);
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    xml->getChildByAttribute ("name", "infoStrip")->setAttribute ("val", "1");
    ASSERT_TRUE (xml->writeTo (settingsFile()));

    EXPECT_GE (kittest::pumpUntil ([&] { return settings->isEnabled(); }, 3000), 0);
}

TEST_F (InfoSettingsTest, FailedSaveKeepsTheChoiceAndIsNotMistakenForAChange)
{
    ASSERT_TRUE (kittest::talworksFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE (kittest::talworksFolder().replaceWithText ("in the way"));

    auto settings = tal::detail::sharedInfoSettings();
    ChangeCounter changes (*settings);
    settings->setEnabled (false);
    kittest::pumpMessagesFor (1200);

    EXPECT_FALSE (settings->isEnabled());
    EXPECT_EQ (changes.count, 1);
    kittest::talworksFolder().deleteFile();
}
