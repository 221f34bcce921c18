/*
 * Builds, draws and removes the about overlay. paint lays the text out afresh each time, cutting
 * one slice after another from a column of fixed height, and stores where the link landed in
 * linkArea. The mouse handlers test against that stored area, so what they do depends on the last
 * paint. showAboutPanel creates the panel, wires its click to a posted removal and stretches it
 * over the editor.
 */
#include "editor/AboutPanel.h"

#include "editor/DrawingHelpers.h"
#include "editor/Palette.h"
#include "kit/HouseFonts.h"

namespace
{
constexpr float cardWidth = 560.0f, cardHeight = 446.0f;
constexpr float columnWidth = 496.0f;

// Takes slices from the top of a column whose height budget runs out: a slice never
// exceeds what is left.
struct Column
{
    float x, y, budget;

    // Moves the top down and the budget by the same amount, so a call made just for a gap can drop
    // the result. With 16 left, a request for 24 gives a slice of 16 and later ones get height 0.
    juce::Rectangle<float> take (float height)
    {
        const auto h = std::min (budget, height);
        const juce::Rectangle<float> slice (x, y, columnWidth, h);
        y += h;
        budget -= h;
        return slice;
    }
};

void paragraph (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> slice, juce::Colour colour,
                float nominalSize)
{
    g.setColour (colour);
    // The nominal size is scaled by 1.12, so 13 is drawn at 14.56. The text wraps to at most six
    // lines, and the minimum scale of 1 keeps it from being squeezed sideways.
    g.setFont (tal::houseFont (nominalSize * 1.12f, tal::Regular));
    g.drawFittedText (text, slice.toNearestInt(), juce::Justification::topLeft, 6, 1.0f);
}
} // namespace

LectomatEditor::AboutPanel::AboutPanel() = default;
LectomatEditor::AboutPanel::~AboutPanel() = default;

juce::URL LectomatEditor::AboutPanel::reviewPage()
{
    return juce::URL (juce::String ("https://") + reviewHost + "/plugins/lectomat/?review=1#reviews");
}

juce::StringArray LectomatEditor::AboutPanel::steps (bool standalone)
{
    if (standalone)
        return {"Export your chapters as MP3s (or WAVs).",
                "Drag them onto this window: one, several, or the whole book's folder.",
                "Step through them with the arrows, or open All files. Fix what each one lists, export again, and "
                "drop the new file in.",
                "Also a plugin (AU, VST3, AAX), to check as you mix in your DAW."};

    return {"Put it last on your output (the stereo out or master).",
            "Bounce a chapter, in any DAW; offline is fine. The result appears when it finishes. To check part of a "
            "chapter, bounce just that part.",
            "Fix what it lists, in order, and bounce again.",
            "Finished files: drag WAVs or MP3s onto the window and the Files tab checks them. Pressing play works for "
            "a quick look."};
}

void LectomatEditor::AboutPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto hovered = linkArea.contains (e.position);

    if (hovered == linkHovered)
        return;

    linkHovered = hovered;
    setMouseCursor (hovered ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // The repainted strip is larger than the link because the hover underline starts 8 below its
    // middle: with a link 16 high that is just under the area.
    repaint (juce::roundToInt (linkArea.getX() - 2.0f), juce::roundToInt (linkArea.getY() - 10.0f),
             juce::roundToInt (std::max (linkArea.getWidth() + 4.0f, 0.0f)),
             juce::roundToInt (std::max (linkArea.getHeight() + 20.0f, 0.0f)));
}

void LectomatEditor::AboutPanel::mouseExit (const juce::MouseEvent& e)
{
    // A point outside the panel stands for the pointer being gone, so mouseMove clears the hover
    // state and the cursor in its usual way.
    mouseMove (e.withNewPosition (juce::Point<float> (-1.0f, -1.0f)));
}

void LectomatEditor::AboutPanel::mouseUp (const juce::MouseEvent& e)
{
    // linkArea is empty until the first paint, so a click before that closes the panel. A click on
    // the link does not close it, even when openPage is empty.
    if (linkArea.contains (e.position))
    {
        if (openPage)
            openPage (reviewPage());
    }
    else if (onClick)
        onClick();
}

void LectomatEditor::AboutPanel::paint (juce::Graphics& g)
{
    const auto card = drawOverlayCard (g, getLocalBounds().toFloat(), cardWidth, cardHeight);
    const auto x0 = card.getX();
    const auto y0 = card.getY();

    // 390 is the card's 446 less a margin of 28 at the top and the bottom.
    Column column {x0 + 32.0f, y0 + 28.0f, 390.0f};
    const auto x = column.x;

    // A one-word product name leaves the title's second run empty.
    const juce::String title = "LECTOMAT", titleRest;
    const auto titleFont = tal::displayFont (17.0f).withExtraKerningFactor (0.12f);
    auto slice = column.take (28.0f);
    g.setFont (titleFont);
    g.setColour (palette.textPrimary);
    g.drawText (title, slice.withHeight (28.0f), juce::Justification::centredLeft);
    // Capped at the column width so the second run's width cannot fall below zero.
    const auto w = std::min (columnWidth, textWidth (titleFont, title) + 10.0f);
    g.setColour (palette.textSecondary);
    g.drawText (titleRest, juce::Rectangle<float> (x + w, slice.getY(), columnWidth - w, 28.0f),
                juce::Justification::centredLeft);

    slice = column.take (22.0f);
    g.setColour (palette.accent);
    g.setFont (tal::houseFontsEnabled ? tal::houseFont (11.4f, tal::Medium).withExtraKerningFactor (0.1f)
                                      : tal::uiFont (10.0f, tal::Medium).withExtraKerningFactor (0.12f));
    g.drawText ("FREE FROM ORVANE    VERSION 1.0.6", slice, juce::Justification::centredLeft);
    column.take (12.0f);

    paragraph (g,
               "Checks your chapters against ACX's audio rules and tells you what to fix. It never changes your sound.",
               column.take (38.0f), palette.textPrimary, 13.0f);
    column.take (6.0f);

    slice = column.take (18.0f);
    g.setColour (palette.textSecondary);
    g.setFont (tal::houseFont (14.0f, tal::SemiBold));
    g.drawText ("How to use it", slice, juce::Justification::centredLeft);

    const auto texts = steps (isStandalone);

    for (int i = 0; i < texts.size(); ++i)
    {
        // Length in bytes stands in for the number of lines: over 110 gets 58, else 40. The
        // standalone steps have one long text and take 178; the plug-in's have two and take 196.
        slice = column.take (texts[i].getNumBytesAsUTF8() > 110 ? 58.0f : 40.0f);
        drawMarkDisc (g, {x, slice.getY(), 20.0f, std::min (slice.getHeight(), 20.0f)}, juce::String (i + 1),
                      palette.accent, palette.accentInk);
        g.setColour (palette.textBody);
        g.setFont (tal::houseFont (14.0f, tal::Regular));
        g.drawFittedText (texts[i],
                          juce::Rectangle<float> (x + 30.0f, slice.getY(), 466.0f, slice.getHeight()).toNearestInt(),
                          juce::Justification::topLeft, 3, 1.0f);
    }

    column.take (4.0f);

    paragraph (g,
               juce::String ("ACX and Audible belong to Audible, Inc. ") + (isStandalone ? "This app" : "This plugin")
                   + " isn't made or endorsed by them. A pass means the numbers meet ACX's published rules; their "
                     "reviewers also listen.",
               column.take (50.0f), palette.textMuted, 11.5f);

    // In the plug-in the slices above use 374 of the 390, so the link gets 16 of its 24; the
    // standalone layout leaves it the full 24.
    slice = column.take (24.0f);
    const auto linkText = juce::String ("Finding it useful? Leave a review on ") + reviewHost;
    const auto linkFont = tal::houseFont (14.0f, tal::SemiBold);
    linkArea = {x, slice.getY(), std::max (textWidth (linkFont, linkText) + 4.0f, 0.0f), slice.getHeight()};

    const auto colour = linkHovered ? palette.accentBright : palette.accent;
    g.setColour (colour);
    g.setFont (linkFont);
    g.drawText (linkText, linkArea, juce::Justification::centredLeft, false);

    if (linkHovered)
        g.fillRect (x, slice.getY() + slice.getHeight() / 2.0f + 8.0f, linkArea.getWidth() - 4.0f, 1.0f);
}

//==============================================================================
void LectomatEditor::showAboutPanel (bool show)
{
    if (! show)
    {
        aboutPanel.reset();
        return;
    }

    auto panel = std::make_unique<AboutPanel>();
    panel->isStandalone = standalone;

    // Posted: the click arrives inside the panel's own mouse handler.
    panel->onClick = [this] { postToEditor ([] (LectomatEditor& editor) { editor.aboutPanel.reset(); }); };

    // Replaces, and so destroys, a panel that is still open.
    aboutPanel = std::move (panel);
    addAndMakeVisible (*aboutPanel);
    // Covering the whole editor sends clicks beside the card to the panel too, where they close
    // it.
    aboutPanel->setBounds (getLocalBounds());
}
