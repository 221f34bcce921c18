/*
 * Checks how an editor window scales a content of fixed size: its limits, the zoom it opens with
 * and the zoom it stores. The fixture builds editors over one content of 950 x 800, and the
 * expected pixels follow from that size times a scale. The zoom passes between the editor and the
 * window settings under the editor's name, so each test that builds editors uses a name of its own
 * and sees no other test's zoom.
 */
#include <gtest/gtest.h>

#include "tests/common/TestHome.h"
#include "KitTestProcessor.h"
#include "kit/ScaledEditor.h"
#include "kit/WindowSettings.h"

namespace
{
struct Content : juce::Component
{
    // Every expected number below rests on this size; 950 / 800 is the aspect ratio 1.1875.
    Content() { setSize (950, 800); }
};

// The editors are locals of the tests and refer to these members, which therefore outlive them.
struct Fixture : ::testing::Test
{
    kittest::NullProcessor processor;
    Content content;

    std::unique_ptr<tal::ScaledEditor> makeEditor (const juce::String& name, double defaultScale = 1.0)
    {
        // Scales from 0.6 to 2.0 give widths from 570 to 1900 and heights from 480 to 1600.
        return std::make_unique<tal::ScaledEditor> (processor, content, name, 0.6, 2.0, defaultScale);
    }
};

using ScaledEditorTest = Fixture;

struct FitCase
{
    double remembered;
    juce::Rectangle<int> userArea;
    double expected;
};
} // namespace

TEST_F (ScaledEditorTest, LimitsAndAspectFollowTheContent)
{
    auto editor = makeEditor ("Limits");
    auto* c = editor->getConstrainer();
    ASSERT_NE (c, nullptr);

    EXPECT_EQ (c->getMinimumWidth(), 570);
    EXPECT_EQ (c->getMinimumHeight(), 480);
    EXPECT_EQ (c->getMaximumWidth(), 1900);
    EXPECT_EQ (c->getMaximumHeight(), 1600);
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1.1875);
}

TEST_F (ScaledEditorTest, SetScaleClampsAndRounds)
{
    auto editor = makeEditor ("Clamp");

    // Below the smallest scale, so 0.6 applies: 950 * 0.6 = 570.
    editor->setScale (0.3);
    EXPECT_EQ (editor->getBounds().getWidth(), 570);
    EXPECT_EQ (editor->getHeight(), 480);

    editor->setScale (3.0);
    EXPECT_EQ (editor->getWidth(), 1900);
    EXPECT_EQ (editor->getHeight(), 1600);

    editor->setScale (0.75); // 712.5 rounds to 712
    EXPECT_EQ (editor->getWidth(), 712);
    EXPECT_EQ (editor->getHeight(), 600);
}

TEST (ScaledEditorFit, StepsDownUntilTheWindowFits)
{
    // The window may be as tall as the area less 80 px: 728 leaves 648, 1080 leaves 1000 and 600
    // leaves 520. With 520, a scale of 0.7 needs 560 and does not fit, so 0.6 is taken.
    const FitCase cases[] = {
        {1.5, {0, 0, 1366, 728}, 0.75}, // 1.0, 0.9, 0.85 are too tall; 0.75 gives 600 <= 648
        {0.8, {0, 0, 1366, 728}, 0.8},  // fits as remembered
        {1.5, {0, 0, 2560, 1440}, 1.5}, // fits as remembered
        {1.5, {0, 0, 1920, 1080}, 1.0}, // 1200 > 1000 once, then 1.0 fits
        {0.7, {0, 0, 1366, 600}, 0.6},  // never raised, and 0.6 is taken untested
        {1.2, {0, 0, 800, 600}, 0.6},   {1.0, {0, 0, 1366, 40}, 0.6}, // the height allowance is never negative
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (tal::ScaledEditor::fitScaleToArea (c.remembered, 950, 800, c.userArea), c.expected)
            << c.remembered << " on " << c.userArea.toString();
}

TEST_F (ScaledEditorTest, OpensFittedWithoutChangingTheStoredZoom)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr) << "needs a display (run under xvfb-run)";

    // Stored before the editor exists, since the editor picks its zoom when it is made.
    tal::saveZoom ("Restore", 1.5);
    auto editor = makeEditor ("Restore");

    // Computed from the real display, so the test holds on a screen of any size.
    const auto fitted = tal::ScaledEditor::fitScaleToArea (1.5, 950, 800, display->userArea);
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (950 * fitted));
    // The smallest scale is taken even when it does not fit, so 480 px is allowed on a very low
    // screen.
    EXPECT_LE (editor->getHeight(), juce::jmax (480, display->userArea.getHeight() - 80));
    // Opening smaller is not the user's choice and must not overwrite it. The fallback of 0.0
    // would show up if nothing were stored.
    EXPECT_DOUBLE_EQ (tal::getSavedZoom ("Restore", 0.0), 1.5);
}

TEST_F (ScaledEditorTest, ResizingScalesTheContentAndSavesTheRoundedZoom)
{
    auto editor = makeEditor ("Resize");

    // 1187 / 950 is 1.2495, stored as 1.25; the height comes to 1000.
    editor->setSize (1187, juce::roundToInt (1187 / 1.1875));

    EXPECT_DOUBLE_EQ (tal::getSavedZoom ("Resize", 0.0), 1.25);
    // The content keeps its own size and is enlarged by its transform alone, which uses the exact
    // 1187 / 950 and not the rounded zoom.
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 950, 800));
    EXPECT_NEAR (content.getTransform().mat00, 1187.0f / 950.0f, 1.0e-6f);
    EXPECT_NEAR (content.getTransform().mat11, 1187.0f / 950.0f, 1.0e-6f);

    // 1188 px is 1.2505: the stored 1.25 again, so nothing is written.
    kittest::talworksFolder().deleteRecursively();
    editor->setSize (1188, 1000);
    EXPECT_FALSE (kittest::talworksFolder().exists());

    // 1425 / 950 is 1.5, a new zoom, so this time the deleted folder is made again.
    editor->setSize (1425, 1200);
    EXPECT_DOUBLE_EQ (tal::getSavedZoom ("Resize", 0.0), 1.5);
    EXPECT_TRUE (kittest::talworksFolder().getChildFile ("Window.settings").existsAsFile());
}

TEST_F (ScaledEditorTest, OnlyZoomsWithinTheLimitsAreStored)
{
    // A window wider than the limits (a host's, or a frame that ignored them) stores the
    // nearest limit; below them, the smallest zoom.
    const struct
    {
        // The first size is off the aspect ratio: its height alone would mean 1.33, so the
        // expected 2.0 shows that the width decides.
        int width, height;
        double stored;
    } cases[] = {{1920, 1061, 2.0}, {2400, 2021, 2.0}, {300, 253, 0.6}, {1188, 1000, 1.25}};

    auto editor = makeEditor ("Limits kept");

    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        EXPECT_DOUBLE_EQ (tal::getSavedZoom ("Limits kept", 0.0), c.stored) << c.width << " x " << c.height;
    }
}

TEST_F (ScaledEditorTest, AStoredZoomOutsideTheLimitsIsClampedWhenRead)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr) << "needs a display (run under xvfb-run)";

    // What another version or a hand-edited file may hold; "nan" and "inf" are no zoom, and
    // the default stands for them.
    const struct
    {
        const char* stored;
        double opensAt;
    } cases[] = {
        {"2.02", tal::ScaledEditor::fitScaleToArea (2.0, 950, 800, display->userArea)},
        {"0.1", 0.6},
        {"-3", 0.6},
        {"nan", tal::ScaledEditor::fitScaleToArea (0.75, 950, 800, display->userArea)},
        {"inf", tal::ScaledEditor::fitScaleToArea (0.75, 950, 800, display->userArea)},
    };

    for (const auto& c : cases)
    {
        // Plants the text directly, because saveZoom takes a number.
        tal::windowSettings().setValue (tal::zoomKey ("Clamped"), c.stored);
        // The default of 0.75 differs from both limits, so falling back to it is not the same as
        // clamping. "2.02" is clamped to 2.0 first and then fitted to the display.
        auto editor = makeEditor ("Clamped", 0.75);
        EXPECT_EQ (editor->getWidth(), juce::roundToInt (950 * c.opensAt)) << c.stored;
        EXPECT_EQ (editor->getHeight(), juce::roundToInt (800 * c.opensAt)) << c.stored;
    }
}
