/*
 * Paints the editor's info, view and switch buttons into small images and checks them by single
 * pixels and golden images. The buttons are created without an editor, and hover is passed as a
 * flag, so no window or mouse is involved. The palette is a global that inBothPalettes() changes
 * between runs of its callback, so expected colours have to be read inside the callback.
 */
#include "tests/editor/VerdictTestSupport.h"

#include "kit/HouseFonts.h"

using namespace verdicttest;

namespace
{
// The editor's buttons make paintButton public.
template <typename ButtonType>
juce::Image paintButton (ButtonType& b, bool highlighted)
{
    // The image takes the button's size, so setSize() has to come before this.
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // An opaque ground makes each pixel the button leaves alone compare equal to panelFill.
    g.fillAll (palette.panelFill);
    b.paintButton (g, highlighted, false);
    return image;
}

// Guard for one test. It starts with the dark palette and puts it back at the end, since a test
// may leave the light one set; the house fonts stay enabled.
struct Fonts
{
    Fonts()
    {
        tal::houseFontsEnabled = true;
        setPalette (true);
    }
    ~Fonts() { setPalette (true); }
};
} // namespace

TEST (EditorButtons, InfoAndViewRingsFollowTheHover)
{
    Fonts fonts;
    LectomatEditor::InfoButton info {"About"};
    LectomatEditor::ViewButton view {"View"};
    info.setSize (24, 24);
    view.setSize (24, 24);

    inBothPalettes (
        [&] (const juce::String&)
        {
            for (const bool hover : {false, true})
            {
                const auto colour = hover ? palette.textPrimary : palette.textSecondary;
                // The info ring: 20.8 across from 1.6, its stroke on x 1..2 at the middle line.
                const auto i = paintButton (info, hover);
                // Row 12 runs through the ring's centre (1.6 + 20.8 / 2 = 12), where the stroke is
                // upright. Its curved edge is blended with the ground, hence the tolerance of 40.
                EXPECT_TRUE (near (i.getPixelAt (1, 12), colour, 40)) << hover;
                EXPECT_EQ (i.getPixelAt (12, 4), palette.panelFill);

                // The view ring with the right half of its inner disc filled.
                const auto v = paintButton (view, hover);
                // One probe on each side of the centre at x 12: the right one is filled, the left
                // one bare.
                EXPECT_EQ (v.getPixelAt (15, 12), colour);
                EXPECT_EQ (v.getPixelAt (9, 12), palette.panelFill);
            }
        });
}

TEST (EditorButtons, TheSwitchTrackKnobAndLabel)
{
    Fonts fonts;
    LectomatEditor::Q7Switch sw {"Q-7 Settings"};
    sw.setSize (140, 26);

    inBothPalettes (
        [&] (const juce::String& suffix)
        {
            for (const bool on : {false, true})
            {
                sw.setToggleState (on, juce::dontSendNotification);
                // The knob covers one end of the track, so the track's colour is read where the
                // knob would be in the other state.
                const auto image = paintButton (sw, false);
                // Track (0, 5, 30, 16); knob centre at x 22 when on, 8 when off.
                EXPECT_EQ (image.getPixelAt (on ? 8 : 22, 13), on ? palette.switchOnTrack : palette.switchOffTrack);
                EXPECT_EQ (image.getPixelAt (on ? 22 : 8, 13), on ? palette.accentBright : palette.textSecondary);
                // Two pixels above the track's top edge at y 5.
                EXPECT_EQ (image.getPixelAt (15, 3), palette.panelFill);
                EXPECT_TRUE (
                    editortest::matchesGolden (image, juce::String ("q7switch_") + (on ? "on_" : "off_") + suffix));
            }

            // Off but highlighted: the label brightens, the track and knob stay off.
            sw.setToggleState (false, juce::dontSendNotification);
            const auto plain = paintButton (sw, false);
            const auto hovered = paintButton (sw, true);
            EXPECT_EQ (hovered.getPixelAt (8, 13), palette.textSecondary);
            EXPECT_EQ (hovered.getPixelAt (22, 13), palette.switchOffTrack);
            // Counts only from x 38, clear of the track that ends at x 30, so a difference can
            // come from the label alone.
            int changed = 0;
            for (int y = 0; y < 26; ++y)
                for (int x = 38; x < 140; ++x)
                    changed += plain.getPixelAt (x, y) != hovered.getPixelAt (x, y) ? 1 : 0;
            EXPECT_GT (changed, 20);
        });
}

TEST (EditorButtons, ANarrowSwitchCentresItsTrackAndDrawsNoLabel)
{
    Fonts fonts;
    LectomatEditor::Q7Switch sw {"Q-7 Settings"};
    sw.setSize (20, 26);
    sw.setToggleState (true, juce::dontSendNotification);
    const auto image = paintButton (sw, false);
    // The track overhangs 5 px on the left: its knob centre is at 30 - 8 - 5 = 17.
    EXPECT_EQ (image.getPixelAt (17, 13), palette.accentBright);
    // Where x 8 of an unshifted track ends up: 8 - 5 = 3.
    EXPECT_EQ (image.getPixelAt (3, 13), palette.switchOnTrack);
}

TEST (EditorButtons, GoldenImages)
{
    Fonts fonts;
    LectomatEditor::InfoButton info {"About"};
    LectomatEditor::ViewButton view {"View"};
    info.setSize (24, 24);
    view.setSize (24, 24);

    inBothPalettes (
        [&] (const juce::String& suffix)
        {
            // Four cells of 28 px: info plain and hovered at 0 and 28, view at 56 and 84.
            juce::Image image (juce::Image::ARGB, 112, 24, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.fillAll (palette.windowBackground);
            int x = 0;
            for (const bool hover : {false, true})
            {
                g.drawImageAt (paintButton (info, hover), x, 0);
                g.drawImageAt (paintButton (view, hover), x + 56, 0);
                x += 28;
            }
            EXPECT_TRUE (editortest::matchesGolden (image, "infoview_" + suffix));
        });
}
