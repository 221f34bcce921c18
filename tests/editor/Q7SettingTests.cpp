/*
 * Covers how the Q-7 bundle is detected and how its switch is stored. The first test creates and
 * deletes paths under the test home and asks isQ7Installed after each change; the second sends
 * clicks through the message loop and reads back both the editor's flag and the saved setting.
 */
#include "tests/editor/VerdictTestSupport.h"

#include "kit/WindowSettings.h"

using namespace verdicttest;

namespace
{
juce::File userBundle() { return editortest::testHome().getChildFile (".vst3/Q-7.vst3"); }

// These folders lie outside the test home, so a bundle there would make the "not installed" checks
// fail.
bool systemHasQ7()
{
    return juce::File ("/usr/lib/vst3/Q-7.vst3").exists() || juce::File ("/usr/local/lib/vst3/Q-7.vst3").exists();
}
} // namespace

TEST (Q7Setting, FoundByItsBundleInTheUsersVst3Folder)
{
    if (systemHasQ7())
        GTEST_SKIP() << "a system-wide Q-7 is installed on this machine";

    userBundle().deleteRecursively();
    EXPECT_FALSE (isQ7Installed());

    // A bundle is a folder; a plain file of that name counts as well.
    ASSERT_TRUE (userBundle().getChildFile ("Contents").createDirectory());
    EXPECT_TRUE (isQ7Installed());
    userBundle().deleteRecursively();
    ASSERT_TRUE (userBundle().create());
    EXPECT_TRUE (isQ7Installed());
    userBundle().deleteFile();

    // The name has to match to its end; a longer name that merely starts with it does not count.
    ASSERT_TRUE (editortest::testHome().getChildFile (".vst3/Q-7.vst3.bak").createDirectory());
    EXPECT_FALSE (isQ7Installed());
    editortest::testHome().getChildFile (".vst3").deleteRecursively();
}

TEST (Q7Setting, AClickStoresTheSwitchAndRepaintsTheAdvice)
{
    EditorRig rig;
    auto& e = *rig.editor;
    tal::windowSettings().removeValue ("showQ7.Lectomat");
    e.q7Switch.setClickingTogglesState (true);
    e.q7Switch.onClick = [&e] { e.onQ7SwitchClicked(); };
    e.q7Switch.setToggleState (false, juce::dontSendNotification);

    // triggerClick only posts the click, so the handler runs once messages are pumped.
    e.q7Switch.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&e] { return e.showQ7; }, 1000));
    EXPECT_EQ (tal::windowSettings().getValue ("showQ7.Lectomat"), "1");

    e.q7Switch.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&e] { return ! e.showQ7; }, 1000));
    EXPECT_EQ (tal::windowSettings().getValue ("showQ7.Lectomat"), "0");
    // With true as the fallback, false can only come from the stored "0".
    EXPECT_FALSE (tal::getWindowSettingBool ("Lectomat", "showQ7", true));
}
