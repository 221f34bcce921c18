/*
 * Checks the info strip in a real desktop window: which component's help a screen point leads to,
 * what the strip then shows and paints, and how it follows the on/off setting from this process
 * and from another one. Most tests build an Owner, pass a screen point to findHelpTarget or
 * showHelpAt, and read the strip's texts or count coloured pixels in a painted image. The setting
 * outlives a single test, so the fixture turns it on first. After a switch the tests pump messages
 * before they look at the strip.
 */
#include <gtest/gtest.h>

#include "KitTestHelper.h"
#include "tests/common/TestHome.h"
#include "KitTestMessages.h"
#include "kit/InfoStrip.h"

namespace
{
// An editor-like owner: a drawn card with a click-through help area over it, a panel
// with help holding a knob without help, and the strip at the foot.
struct Owner : juce::Component
{
    Owner()
    {
        addAndMakeVisible (card);
        addAndMakeVisible (helpArea);
        addAndMakeVisible (panel);
        panel.addAndMakeVisible (knob);
        addAndMakeVisible (strip);

        card.setBounds (10, 10, 200, 100);
        helpArea.setBounds (20, 20, 100, 60);
        // With both flags false neither this component nor its children take the mouse, so JUCE's
        // hit test falls through to the card below.
        helpArea.setInterceptsMouseClicks (false, false);
        tal::setHelp (helpArea, "Level", "The average level of the chapter.");
        panel.setBounds (230, 10, 150, 150);
        tal::setHelp (panel, "Panel", "Holds the knobs.");
        knob.setBounds (20, 20, 50, 50);
        strip.setBounds (0, 270, 400, 30);

        setSize (400, 300);
        setTopLeftPosition (100, 100);
        // The lookups work in screen coordinates and must notice other windows, so the owner needs
        // a window of its own. With its corner at (100, 100), local (50, 30) in helpArea is (70,
        // 50) in the owner and (170, 150) on screen.
        addToDesktop (0);
        setVisible (true);

        // Parallel test processes share the display's one pointer, so the tests pass
        // their points to showHelpAt instead of moving the mouse for the timer.
        strip.stopTimer();
    }

    // The window goes first, while the child components still exist; members are destroyed after
    // this body.
    ~Owner() override { removeFromDesktop(); }

    juce::Component card, helpArea, panel, knob;
    // Declared last, so it is destroyed first and the components it may look up outlive it.
    tal::InfoStrip strip {*this};
};

// The setting is shared by the whole process; each test starts with the strip on.
struct InfoStripTest : ::testing::Test
{
    void SetUp() override
    {
        settings = tal::detail::sharedInfoSettings();
        settings->setEnabled (true);
        // Lets messages left over from the switch run now instead of in the middle of the test.
        kittest::pumpMessagesFor (20);
    }

    // Holding the pointer keeps the settings object alive for the whole test, even while no strip
    // exists.
    std::shared_ptr<tal::detail::InfoSettings> settings;
};

juce::Point<int> onScreen (juce::Component& c, juce::Point<int> local) { return c.localPointToGlobal (local); }

// Pixels inside an area of a painted image that are close to a colour.
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            // Antialiased edges are why this is a tolerance: against pure green, an opaque (0,
            // 200, 0) counts with a difference of 55, while (0, 190, 0) with 65 does not. The
            // alpha test drops the empty background and faint edges.
            if (p.getAlpha() > 100 && std::abs (p.getRed() - colour.getRed()) < 60
                && std::abs (p.getGreen() - colour.getGreen()) < 60 && std::abs (p.getBlue() - colour.getBlue()) < 60)
                ++n;
        }

    return n;
}

juce::Image paintStrip (tal::InfoStrip& strip)
{
    // Starts fully transparent, so whatever has alpha afterwards was painted by the strip.
    juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
    juce::Graphics g (image);
    // Paints the children too, which puts the help button into the image.
    strip.paintEntireComponent (g, false);
    return image;
}

const auto red = juce::Colour (0xffff0000);
const auto green = juce::Colour (0xff00ff00);

void useProbeColours (tal::InfoStrip& strip)
{
    // Pure red, green and blue differ by 255 in two channels, far beyond countNear's tolerance, so
    // a counted pixel tells which colour drew it.
    strip.accentColour = red;
    strip.dimColour = green;
    strip.ruleColour = juce::Colour (0xff0000ff);
}

// The rule takes the top row of the text area; without the trim it would be counted along with the
// text.
juce::Rectangle<int> textAreaBelowRule (tal::InfoStrip& strip) { return strip.getTextArea().withTrimmedTop (1); }
} // namespace

TEST_F (InfoStripTest, HitTestFindsHelpWhereTheFrameworkPassesThrough)
{
    Owner owner;

    struct Case
    {
        juce::Component* component;
        juce::Point<int> local;
        juce::String expectedName; // empty: no help target
    };

    // Points are local to the named component, so the cases stay valid when the layout moves. The
    // card's (150, 50) is (160, 60) in the owner, right of helpArea, which ends at x = 120.
    const Case cases[] = {
        {&owner.helpArea, {50, 30}, "Level"}, // click-through area over the drawn card
        {&owner.card, {150, 50}, ""},         // the card outside the help area has none
        {&owner.knob, {25, 25}, "Panel"},     // a control without help shows its parent's
        {&owner.panel, {100, 100}, "Panel"},
        {&owner, {5, 200}, ""}, // the owner's own background
        {&owner.strip.getHelpButton(), {11, 11}, "Info"},
    };

    for (const auto& c : cases)
    {
        const auto screen = onScreen (*c.component, c.local);
        auto* target = tal::InfoStrip::findHelpTarget (owner, screen);
        // A null target becomes an empty name, which lets one comparison cover both the found and
        // the not-found cases.
        const auto name = target != nullptr ? tal::getTextProperty (*target, tal::properties::talHelpName)
                                            : juce::String();
        EXPECT_EQ (name, c.expectedName) << "at " << c.component->getName() << " " << c.local.toString();
    }

    // What the framework's own hit test finds there: the card, not the help area.
    EXPECT_EQ (owner.getComponentAt (owner.getLocalPoint (&owner.helpArea, juce::Point<int> (50, 30))), &owner.card);
}

TEST_F (InfoStripTest, NothingOutsideTheOwnerOrUnderAnotherWindow)
{
    Owner owner;
    // The owner is 400 wide, so x = 450 lies past its right edge and x = -5 before its left one.
    EXPECT_EQ (tal::InfoStrip::findHelpTarget (owner, onScreen (owner, {450, 30})), nullptr);
    EXPECT_EQ (tal::InfoStrip::findHelpTarget (owner, onScreen (owner, {-5, 30})), nullptr);

    juce::Component cover;
    // Same top-left corner as the owner and 300 by 200 in size, so it covers the help area's point
    // at (70, 50).
    cover.setBounds (owner.getScreenBounds().withSize (300, 200));
    cover.addToDesktop (0);
    cover.setVisible (true);
    cover.toFront (false);

    EXPECT_EQ (tal::InfoStrip::findHelpTarget (owner, onScreen (owner.helpArea, {50, 30})), nullptr);
    cover.removeFromDesktop();
}

TEST_F (InfoStripTest, FollowsThePointAndTheSwitch)
{
    Owner owner;
    auto& strip = owner.strip;

    strip.showHelpAt (onScreen (owner.knob, {10, 10}));
    EXPECT_EQ (strip.getCurrentName(), "Panel");
    EXPECT_EQ (strip.getCurrentDescription(), "Holds the knobs.");
    EXPECT_TRUE (strip.isShowingHelp());

    // Off: no control's help, but the button still explains itself.
    strip.getHelpButton().triggerClick();
    // triggerClick only posts the click; the button and the setting change when the message loop
    // runs.
    kittest::pumpMessagesFor (50);
    EXPECT_FALSE (settings->isEnabled());
    EXPECT_FALSE (strip.getHelpButton().getToggleState());
    // The same point gave the panel's help above, so the switch alone accounts for the empty name.
    strip.showHelpAt (onScreen (owner.knob, {10, 10}));
    EXPECT_EQ (strip.getCurrentName(), "");
    EXPECT_FALSE (strip.isShowingHelp());

    strip.showHelpAt (onScreen (strip.getHelpButton(), {11, 11}));
    EXPECT_EQ (strip.getCurrentName(), "Info");
    EXPECT_TRUE (strip.isShowingHelp());

    // Another strip of the process follows the switch at once.
    Owner second;
    // Only the first strip's button is clicked; the second one, built while the setting was off,
    // has to learn of the change through the shared settings.
    strip.getHelpButton().triggerClick();
    kittest::pumpMessagesFor (50);
    EXPECT_TRUE (settings->isEnabled());
    EXPECT_TRUE (second.strip.getHelpButton().getToggleState());
}

TEST_F (InfoStripTest, FollowsASwitchInAnotherProcess)
{
    Owner owner;
    auto& strip = owner.strip;
    ASSERT_TRUE (strip.getHelpButton().getToggleState());

    // The helper's printed answer is compared, so a helper that is missing or fails to start stops
    // the test here with its text.
    ASSERT_EQ (kittest::runKitHelper ({"set-info-strip", "0"}), "0");
    const auto took = kittest::pumpUntil ([&] { return ! strip.getHelpButton().getToggleState(); }, 3000);
    // Both bounds are needed: a time-out returns -1, which would pass the upper limit alone.
    EXPECT_GE (took, 0) << "the strip did not follow";
    EXPECT_LE (took, 1500);

    strip.showHelpAt (onScreen (owner.helpArea, {50, 30}));
    EXPECT_FALSE (strip.isShowingHelp());
    EXPECT_EQ (strip.getCurrentName(), "");
}

TEST_F (InfoStripTest, ButtonGlyphFollowsTheSwitch)
{
    Owner owner;
    auto& strip = owner.strip;
    useProbeColours (strip);
    strip.textColour = juce::Colour (0xff0000ff);
    auto& button = strip.getHelpButton();
    // The 22-pixel button sits at (0, 4), so this leaves (5, 9) to (17, 21). That keeps clear of
    // the rule in row 0, which shares its blue with the text colour here.
    const auto glyphArea = button.getBounds().reduced (5);

    auto on = paintStrip (strip);
    EXPECT_GT (countNear (on, glyphArea, red.brighter (0.3f)), 5);
    EXPECT_EQ (countNear (on, glyphArea, strip.textColour), 0);

    // Switched through the settings rather than by a click, so the glyph must react to the setting
    // itself.
    settings->setEnabled (false);
    kittest::pumpMessagesFor (50);
    auto off = paintStrip (strip);
    EXPECT_EQ (countNear (off, glyphArea, red.brighter (0.3f)), 0);
    EXPECT_GT (countNear (off, glyphArea, strip.textColour), 5);
}

TEST_F (InfoStripTest, OffShowsTheIdleTextNeverTheHelp)
{
    Owner owner;
    auto& strip = owner.strip;
    useProbeColours (strip);
    strip.idleText = "Lectomat checks your chapters.";

    strip.showHelpAt (onScreen (owner.helpArea, {50, 30}));
    // Shows that this point does have help; otherwise the missing red pixels after switching off
    // would prove nothing.
    ASSERT_EQ (strip.getCurrentName(), "Level");

    auto on = paintStrip (strip);
    EXPECT_GT (countNear (on, textAreaBelowRule (strip), red), 10) << "the help name is drawn";

    settings->setEnabled (false);
    kittest::pumpMessagesFor (50);
    strip.showHelpAt (onScreen (owner.helpArea, {50, 30}));
    EXPECT_FALSE (strip.isShowingHelp());
    auto off = paintStrip (strip);
    EXPECT_EQ (countNear (off, textAreaBelowRule (strip), red), 0) << "no help name while off";
    EXPECT_GT (countNear (off, textAreaBelowRule (strip), green), 10) << "the idle text is drawn";

    // Off without an idle text: only the rule and the button remain.
    strip.idleText = {};
    auto bare = paintStrip (strip);
    EXPECT_EQ (countNear (bare, textAreaBelowRule (strip), green), 0);
    // The rule spans the text area's 366 pixels, so more than 100 blue ones show it is still
    // there.
    EXPECT_GT (countNear (bare, strip.getTextArea().withHeight (1), juce::Colour (0xff0000ff)), 100);
}

TEST_F (InfoStripTest, OnWithNothingHoveredShowsTheIdleTextOrTheHint)
{
    Owner owner;
    auto& strip = owner.strip;
    useProbeColours (strip);

    strip.showHelpAt (onScreen (owner, {5, 200}));
    ASSERT_EQ (strip.getCurrentName(), "");

    // The hint: the dim colour at 0.55 alpha.
    auto hint = paintStrip (strip);
    // Counts green at any alpha. At 0.55 a full pixel has alpha 140, but one covered to 0.7 has
    // only 98 and countNear would drop it.
    int hintPixels = 0;
    const auto area = textAreaBelowRule (strip);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (hint.getPixelAt (x, y).getGreen() > 0)
                ++hintPixels;

    EXPECT_GT (hintPixels, 10);
    EXPECT_EQ (countNear (hint, area, red), 0);
}

TEST_F (InfoStripTest, NarrowStripCentresTheButtonAndHasNoTextArea)
{
    Owner owner;
    auto& strip = owner.strip;
    useProbeColours (strip);
    strip.idleText = "Idle";
    strip.setBounds (0, 270, 15, 30);

    // The 22-pixel button is wider than the strip: (15 - 22) / 2 is -3 in whole pixels, and (30 -
    // 22) / 2 gives y = 4.
    EXPECT_EQ (strip.getHelpButton().getBounds(), juce::Rectangle<int> (-3, 4, 22, 22));
    EXPECT_TRUE (strip.getTextArea().isEmpty());

    auto image = paintStrip (strip);
    EXPECT_EQ (countNear (image, image.getBounds(), green), 0) << "no idle text without a text area";

    strip.setBounds (0, 270, 400, 30);
    // Widening brings the normal layout back: the button at the left edge, then 12 pixels of gap,
    // so the text starts at 34 and has 400 - 34 = 366 pixels.
    EXPECT_EQ (strip.getHelpButton().getBounds(), juce::Rectangle<int> (0, 4, 22, 22));
    EXPECT_EQ (strip.getTextArea(), juce::Rectangle<int> (34, 0, 366, 30));
}

TEST (InfoStripLayout, LongHelpIsLaidOutAgainSmaller)
{
    // Reads the font of the first run, which is the help name; the layout must have at least one
    // line with a run.
    auto firstRunHeight = [] (const juce::TextLayout& layout) { return layout.getLine (0).runs[0]->font.getHeight(); };

    const auto shortHelp = tal::InfoStrip::layoutHelp ("Level", "The average level.", 600.0f, red, green);
    EXPECT_EQ (shortHelp.getNumLines(), 1);
    EXPECT_FLOAT_EQ (firstRunHeight (shortHelp), 11.0f);
    EXPECT_EQ (shortHelp.getLine (0).runs[0]->colour, red);

    const juce::String longText ("The average level of the whole chapter, measured as RMS over every sample "
                                 "and judged against the window from minus twenty-three to minus eighteen.");
    const auto longHelp = tal::InfoStrip::layoutHelp ("Level", longText, 300.0f, red, green);
    // The smaller font need not make the text fit: at 300 pixels it still wraps, and only the size
    // drops from 11 to 10.
    EXPECT_FLOAT_EQ (firstRunHeight (longHelp), 10.0f);
    EXPECT_GT (longHelp.getNumLines(), 1);
}
