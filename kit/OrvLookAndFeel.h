#pragma once

#include <memory>

#include "kit/ShadowCache.h"
#include "kit/TalLookAndFeel.h"

namespace orv
{
// The house colours (ARGB).
constexpr juce::uint32 orvBackground = 0xFF0F1012;
constexpr juce::uint32 orvScreen = 0xFF1A1B1F;
constexpr juce::uint32 orvCard = 0xFF222328;
constexpr juce::uint32 orvBorder = 0xFF2E3036;
constexpr juce::uint32 orvTrack = 0xFF34363D;
constexpr juce::uint32 orvDim = 0xFF5C5E66;
constexpr juce::uint32 orvMuted = 0xFF8A8C94;
constexpr juce::uint32 orvText = 0xFFE8E8EC;

/** The house look on top of the kit look: dark house colours, popup menus with a soft
    highlight, tick and chevron, the "screen" and "segment" button styles (chosen by a
    button's voiceStyle property), a flat elliptical button while the house fonts are on,
    and the house knob with cached shadows. Its only state is its hold on the
    process-wide shadow cache, which lives while any such look exists. */
class LookAndFeel : public tal::LookAndFeel
{
public:
    /** The kit look, the shared shadow cache and the house background. [message thread] */
    LookAndFeel();
    ~LookAndFeel() override;

    /** The fill of one segment-switch cell: `area` less `inset` on every side, nothing
        when that leaves no area. [message thread] */
    static void drawSegmentCell (juce::Graphics& g, juce::Rectangle<float> area, float inset, juce::Colour colour,
                                 bool selected, bool hovered);

    // Button::LookAndFeelMethods. The background colour argument is not used.
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // PopupMenu::LookAndFeelMethods. The text colour, shortcut text and icon are not drawn.
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    // Slider::LookAndFeelMethods.
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    std::shared_ptr<ShadowCache> shadowCache;
};
} // namespace orv
