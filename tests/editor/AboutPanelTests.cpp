/*
 * Checks the about panel's painted look in each theme and form, its one link, and the texts of its
 * steps. The palette is global, so a test picks its theme before it makes or paints a panel. The
 * link tests paint once before they read linkArea, then send mouse events straight to the panel
 * and judge the result by its state, its callbacks or a repainted pixel.
 */
#include <gtest/gtest.h>

#include "editor/AboutPanel.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/PanelTestSupport.h"

using Panel = LectomatEditor::AboutPanel;

TEST (AboutPanel, ReferenceImages)
{
    for (const auto& theme : paneltest::themes)
        for (const auto standalone : {true, false})
        {
            // Repeated for each image because the theme is shared state that the painting reads.
            paneltest::useTheme (theme);
            Panel panel;
            panel.isStandalone = standalone;
            panel.setBounds (0, 0, 950, 800);
            EXPECT_TRUE (editortest::matchesGolden (editortest::paintComponent (panel),
                                                    juce::String ("about_panel_")
                                                        + (standalone ? "standalone_" : "plugin_") + theme.name));
        }
}

TEST (AboutPanel, LinkUnderlinesItselfWhileHovered)
{
    paneltest::useTheme (paneltest::themes[0]);
    Panel panel;
    panel.setBounds (0, 0, 950, 800);
    editortest::paintComponent (panel);

    // The link's slice is the last of the column's 390 px: the plug-in steps leave it 16
    // of its 24 px, the standalone ones all of them.
    const auto link = panel.linkArea;
    // The slice starts 374 px down the column and 374 + 16 = 390 is its end, hence the shortened
    // height.
    EXPECT_EQ (link.getX(), 227.0f);
    EXPECT_EQ (link.getY(), 177.0f + 28.0f + 374.0f);
    EXPECT_EQ (link.getHeight(), 16.0f);
    // The width depends on the measured text, so it is only held between limits.
    EXPECT_GT (link.getWidth(), 200.0f);
    EXPECT_LT (link.getWidth(), 496.0f);

    Panel standalone;
    standalone.isStandalone = true;
    standalone.setBounds (0, 0, 950, 800);
    editortest::paintComponent (standalone);
    // 374 - 356 = 18 px higher than in the plug-in form, which has one more long step.
    EXPECT_EQ (standalone.linkArea.getY(), 177.0f + 28.0f + 356.0f);
    EXPECT_EQ (standalone.linkArea.getHeight(), 24.0f);

    // 579 + 8 + 8 = 595, the row just below the shortened link area: the underline is placed from
    // the link's centre, not from its bottom edge.
    const auto underlineY = juce::roundToInt (link.getY() + link.getHeight() / 2.0f + 8.0f);
    const auto probe = [&] { return editortest::paintComponent (panel).getPixelAt (235, underlineY); };
    const auto before = probe();

    // The top left corner counts as inside, unlike the right and bottom edges tested below.
    panel.mouseMove (paneltest::mouseAt (panel, link.getTopLeft()));
    EXPECT_TRUE (panel.linkHovered);
    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (probe(), palette.accentBright);
    // Guards the test itself: the probed pixel must not have had the hover colour from the start.
    EXPECT_NE (before, palette.accentBright);

    // The position still lies on the link, so leaving must clear the hover whatever the event's
    // coordinates say.
    panel.mouseExit (paneltest::mouseAt (panel, link.getCentre()));
    EXPECT_FALSE (panel.linkHovered);
    EXPECT_EQ (panel.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (probe(), before);

    // Right and bottom edges are outside.
    panel.mouseMove (paneltest::mouseAt (panel, {link.getRight(), link.getCentreY()}));
    EXPECT_FALSE (panel.linkHovered);
    panel.mouseMove (paneltest::mouseAt (panel, {link.getCentreX(), link.getBottom()}));
    EXPECT_FALSE (panel.linkHovered);
}

TEST (AboutPanel, LinkOpensTheReviewPageAndOtherClicksClose)
{
    paneltest::useTheme (paneltest::themes[0]);
    Panel panel;
    panel.setBounds (0, 0, 950, 800);
    editortest::paintComponent (panel);

    juce::StringArray opened;
    int closes = 0;
    // Records the address instead of opening it; true keeps the query part, which toString
    // otherwise leaves out.
    panel.openPage = [&] (const juce::URL& url) { opened.add (url.toString (true)); };
    panel.onClick = [&] { ++closes; };

    const auto link = panel.linkArea;
    panel.mouseUp (paneltest::mouseAt (panel, link.getCentre()));
    EXPECT_EQ (opened, juce::StringArray ("https://orvane.com/plugins/lectomat/?review=1#reviews"));
    EXPECT_EQ (closes, 0);

    // One pixel left of the link already counts as a click elsewhere, which closes the panel.
    panel.mouseUp (paneltest::mouseAt (panel, {link.getX() - 1.0f, link.getCentreY()}));
    panel.mouseUp (paneltest::mouseAt (panel, {10.0f, 10.0f}));
    EXPECT_EQ (opened.size(), 1);
    EXPECT_EQ (closes, 2);
}

TEST (AboutPanel, StepsOfEachForm)
{
    // The long steps take the taller slice.
    const auto tall = [] (const juce::String& s) { return s.getNumBytesAsUTF8() > 110; };
    // The limit of 110 counts UTF-8 bytes, so a character outside ASCII counts more than once.
    const auto plugin = Panel::steps (false);
    const auto standalone = Panel::steps (true);
    ASSERT_EQ (plugin.size(), 4);
    ASSERT_EQ (standalone.size(), 4);
    // Rewording a step across the limit changes its slice, and with it the link positions expected
    // above.
    EXPECT_EQ (std::vector<bool> ({tall (plugin[0]), tall (plugin[1]), tall (plugin[2]), tall (plugin[3])}),
               std::vector<bool> ({false, true, false, true}));
    EXPECT_EQ (
        std::vector<bool> ({tall (standalone[0]), tall (standalone[1]), tall (standalone[2]), tall (standalone[3])}),
        std::vector<bool> ({false, false, true, false}));
}
