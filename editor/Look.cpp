/*
 * Draws the editor's buttons and popup menus in the current palette. Button backgrounds go to the
 * house look when the palette is dark; in the light one they become a cell or an ellipse,
 * depending on whether the button carries a voice style. Button text and menus are drawn here for
 * both palettes. Colours are read from the shared `palette` and `paletteIsDark` at each call, so a
 * repaint is enough to show a changed palette.
 */
#include "editor/LectomatEditor.h"

#include "editor/Palette.h"
#include "kit/ComponentProperties.h"
#include "kit/HouseFonts.h"

namespace
{
const auto white = juce::Colour (0xffffffff);
const auto black = juce::Colour (0xff000000);

juce::Rectangle<float> insetBy (float inset, float w, float h)
{
    // Sizes are held at zero, so a button smaller than its two insets gives an empty rectangle
    // instead of a negative one.
    return {inset, inset, std::max (w - 2.0f * inset, 0.0f), std::max (h - 2.0f * inset, 0.0f)};
}

// The flat elliptical button of the light palette, for buttons without a style.
void drawLightEllipse (juce::Graphics& g, const juce::Button& button, bool highlighted, bool down)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    // The half-pixel inset keeps the 1-px outline inside the button: at 24 px wide the shape runs
    // from 0.5 to 23.5 and the stroke covers 0 to 24.
    const juce::Rectangle<float> shape {0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f)};
    const bool toggled = button.getToggleState();
    // A button that is on is always tinted: 0.08 at rest, 0.12 under the mouse and 0.16 when
    // pressed, pressed winning over hovered. One that is off has no fill until it is hovered or
    // pressed.
    const auto fillAlpha = toggled ? (down ? 0.16f : (highlighted ? 0.12f : 0.08f))
                                   : (highlighted || down ? 0.05f : 0.0f);

    g.setColour (palette.textPrimary.withAlpha (fillAlpha));
    g.fillEllipse (shape);

    if (toggled)
        g.setColour (palette.textPrimary.withAlpha ((juce::uint8) 0x8c));
    else
        g.setColour (highlighted ? palette.textSecondary : palette.border.darker (0.2f));

    g.drawEllipse (shape, 1.0f);
}

// The light palette's segment cell, for any styled button.
void drawLightCell (juce::Graphics& g, const juce::Button& button, bool highlighted, bool down)
{
    // Only the cell's size is used; the position is written out below. An 86 x 26 button gives a
    // cell of 80 x 20 and a shape of 79 x 19 at 3.5, which leaves 3.5 px on every side.
    const auto cell = insetBy (3.0f, (float) button.getWidth(), (float) button.getHeight());
    const juce::Rectangle<float> shape {3.5f, 3.5f, std::max (cell.getWidth() - 1.0f, 0.0f),
                                        std::max (cell.getHeight() - 1.0f, 0.0f)};

    if (button.getToggleState())
        g.setColour (tal::getArcColour (button, palette.accent).withAlpha (highlighted ? 0.24f : 0.18f));
    else
        g.setColour (black.withAlpha (highlighted || down ? 0.06f : 0.0f));

    g.fillRoundedRectangle (shape, 1.6f);
}
} // namespace

LectomatEditor::Look::Look() = default;

void LectomatEditor::Look::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                 const juce::Colour& backgroundColour, bool highlighted, bool down)
{
    if (paletteIsDark)
    {
        orv::LookAndFeel::drawButtonBackground (g, button, backgroundColour, highlighted, down);
        return;
    }

    // The style's name does not matter here, only whether there is one.
    if (tal::getTextProperty (button, tal::properties::voiceStyle).isEmpty())
        drawLightEllipse (g, button, highlighted, down);
    else
        drawLightCell (g, button, highlighted, down);
}

void LectomatEditor::Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    // The font size is fixed and does not follow the button's height, so a button must be laid out
    // wide enough for its text.
    g.setFont (tal::houseFont (13.44f, tal::SemiBold));

    if (button.getToggleState())
        g.setColour (paletteIsDark ? white : palette.textPrimary);
    else
        g.setColour (highlighted ? palette.textPrimary : palette.textSecondary);

    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight()),
                juce::Justification::centred, false);
}

void LectomatEditor::Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (palette.cardFill);
    // The edge is moved away from the background in either palette, lighter on dark and darker on
    // light.
    g.setColour (paletteIsDark ? palette.border.brighter (0.35f) : palette.border.darker (0.1f));
    g.drawRect (0, 0, width, height, 1);
}

// Draws one menu row: a separator line, or a highlight, a tick, the text and a shortcut. The
// submenu flag, icon and text colour are unnamed because they are not used, so a menu relying on
// them would show no sign of it.
void LectomatEditor::Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                              bool isActive, bool isHighlighted, bool isTicked, bool,
                                              const juce::String& text, const juce::String& shortcutKeyText,
                                              const juce::Drawable*, const juce::Colour*)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = std::max (area.getHeight(), 0);

    if (isSeparator)
    {
        // The line stops 10 px short of each side, so below 20 px there is nothing to draw. In a
        // 9-px-high row it lies 4 px down.
        if (w >= 20)
        {
            g.setColour (palette.border);
            g.fillRect (x + 10, y + (h - 1) / 2, w - 20, 1);
        }
        return;
    }

    // Inactive rows are not highlighted even under the mouse, which together with the muted ink
    // shows they cannot be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour ((paletteIsDark ? white : black).withAlpha ((juce::uint8) 0x14));
        g.fillRoundedRectangle (
            {(float) x + 4.0f, (float) y + 1.0f, (float) std::max (w - 8, 0), (float) std::max (h - 2, 0)}, 1.6f);
    }

    const auto ink = isActive ? palette.textPrimary : palette.textMuted;
    const auto columnsLeft = (float) x + 12.0f;
    const auto columnsWidth = std::max ((float) w - 24.0f, 0.0f);
    const auto columnsRight = columnsLeft + columnsWidth;
    // Room for the tick is kept on unticked rows too, so the texts line up. In a 220-px row at x =
    // 0 the tick has 12 to 28 and the text 32 to 208.
    const auto tickWidth = std::min (16.0f, columnsWidth);
    const auto textLeft = columnsLeft + tickWidth + 4.0f;
    const juce::Rectangle<float> tickColumn {columnsLeft, (float) y, tickWidth, (float) h};
    const juce::Rectangle<float> textColumn {textLeft, (float) y, std::max (columnsRight - textLeft, 0.0f), (float) h};

    g.setColour (ink);

    if (isTicked)
    {
        // The tick is drawn as a path around the column's centre, so it needs no glyph from the
        // font.
        const auto c = tickColumn.getCentre();
        juce::Path tick;
        tick.startNewSubPath (c.x - 4.0f, c.y);
        tick.lineTo (c.x - 1.0f, c.y + 3.0f);
        tick.lineTo (c.x + 4.5f, c.y - 3.5f);
        g.strokePath (tick, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setFont (tal::houseFont (14.56f, tal::Regular));
    g.drawText (text, textColumn, juce::Justification::centredLeft, true);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is set against the right edge of the same strip as the text, starting where
        // the tick column ends.
        const auto shortcutLeft = tickColumn.getRight();
        g.setColour (palette.textSecondary);
        g.drawText (
            shortcutKeyText,
            juce::Rectangle<float> (shortcutLeft, (float) y, std::max (columnsRight - shortcutLeft, 0.0f), (float) h),
            juce::Justification::centredRight, true);
    }
}
