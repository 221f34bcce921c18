/*
 * Looks up the help of whatever lies under the mouse and draws it as one strip of text. A timer
 * asks for the mouse position, findHelpTarget picks the component there that carries a help name,
 * and showHelpAt keeps its texts and repaints when they differ from the last ones; paint then
 * works from those kept texts alone. Whether the strip is on lives in a settings object held
 * through a shared pointer. A click on the button just flips that setting, and the change message
 * that follows updates the button and the text. Texts reach a component through setHelp, under the
 * same property names that the search reads.
 */
#include "kit/InfoStrip.h"

#include "kit/HouseFonts.h"
#include "kit/platform/WindowEventWake.h"

namespace tal
{
namespace
{
    constexpr int buttonSize = 22;
    constexpr int buttonGap = 12;

    const char* const hintText = "Point at any control to see what it does. Double-click a knob to reset it.";

    // The topmost visible child under the point that takes clicks or lets them through
    // to drawn parts below it; nullptr when none does.
    juce::Component* childAt (juce::Component& parent, juce::Point<int> pointInParent)
    {
        // Counts down because JUCE draws later children on top of earlier ones.
        for (int i = parent.getNumChildComponents(); --i >= 0;)
        {
            auto* child = parent.getChildComponent (i);

            if (! child->isVisible())
                continue;

            const auto local = child->getLocalPoint (&parent, pointInParent);

            if (! child->getLocalBounds().contains (local))
                continue;

            bool clicksOnThis = false, clicksOnChildren = false;
            child->getInterceptsMouseClicks (clicksOnThis, clicksOnChildren);

            // A child that takes clicks can still refuse this point in its hitTest, and the search
            // goes on to the sibling below. A click-through child is accepted by its bounds alone,
            // because JUCE's default hitTest answers false for its own area.
            if (! clicksOnThis || child->hitTest (local.x, local.y))
                return child;
        }

        return nullptr;
    }
} // namespace

void setHelp (juce::Component& component, juce::String name, juce::String description)
{
    auto& props = component.getProperties();
    // The texts are stored on the component itself, so no strip has to be told: a change shows up
    // at the next timer tick.
    props.set (juce::Identifier (properties::talHelpName), name);
    props.set (juce::Identifier (properties::talHelpDescription), description);
}

//==============================================================================
InfoStrip::HelpButton::HelpButton()
    : juce::Button ("Info")
{
    setTitle ("Info");
}

void InfoStrip::HelpButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                         bool shouldDrawButtonAsDown)
{
    getLookAndFeel().drawButtonBackground (g, *this, juce::Colours::transparentBlack, shouldDrawButtonAsHighlighted,
                                           shouldDrawButtonAsDown);

    auto accent = juce::Colour (kitAccent);
    auto glyphOff = juce::Colour (kitText);
    auto infoGlyph = false;

    // The colours are fetched at every paint, so a theme change on the strip needs no more than a
    // repaint. Outside a strip the button falls back to the kit colours.
    if (auto* strip = findParentComponentOfClass<InfoStrip>())
    {
        accent = strip->accentColour;
        glyphOff = strip->textColour;
        infoGlyph = strip->showInfoGlyph;
    }

    g.setColour (getToggleState() ? accent.brighter (0.3f)
                                  : glyphOff.withAlpha (shouldDrawButtonAsHighlighted ? 0.9f : 0.6f));
    g.setFont (uiFont (13.0f, SemiBold));
    g.drawText (infoGlyph ? "i" : "?", getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
InfoStrip::InfoStrip (juce::Component& ownerToDescribe)
    : owner (&ownerToDescribe)
    , settings (detail::sharedInfoSettings())
{
    // Does not touch the toggle state, which follows in changeListenerCallback along with the
    // text.
    helpButton.onClick = [this] { settings->setEnabled (! settings->isEnabled()); };
    helpButton.setToggleState (settings->isEnabled(), juce::dontSendNotification);
    setHelp (helpButton, "Info",
             "Shows what the control under the mouse does. Click to switch it off or on in every plugin that has it.");
    addAndMakeVisible (helpButton);

    settings->addChangeListener (this);

    // The strip lets clicks through to what lies under it; its button takes them.
    setInterceptsMouseClicks (false, true);
    // In milliseconds, so about 15 looks a second.
    startTimer (66);
}

InfoStrip::~InfoStrip()
{
    // The settings object can outlive this strip when others hold it too, and would then call a
    // listener that is gone.
    settings->removeChangeListener (this);
    stopTimer();
}

void InfoStrip::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Button slot and gap are cut to the width that is left, so the text width cannot go below
    // zero. A 300 x 30 strip has the button at (0, 4) and text from 34, 266 wide. At width 10 the
    // slot is 10, the gap 0, the button starts at -6 and no text area remains.
    const auto slot = juce::jmin (w, buttonSize);
    const auto gap = juce::jmin (w - slot, buttonGap);

    // A strip narrower than the button centres it, so it starts left of the strip.
    helpButton.setBounds (juce::jmin (0, w - buttonSize) / 2, (h - buttonSize) / 2, buttonSize, buttonSize);
    textArea = {slot + gap, 0, w - slot - gap, h};
}

juce::Component* InfoStrip::findHelpTarget (juce::Component& owner, juce::Point<int> screenPosition)
{
    if (! owner.isShowing())
        return nullptr;

    // This result serves as a test alone: it tells whether the owner, and not another window of
    // this process, is on top at the point. The component to describe comes from the walk below.
    auto* under = juce::Desktop::getInstance().findComponentAt (screenPosition);

    if (under == nullptr || ! (under == &owner || owner.isParentOf (under)))
        return nullptr;

    const auto point = owner.getLocalPoint (nullptr, screenPosition);

    if (! owner.getLocalBounds().contains (point))
        return nullptr;

    // The framework's own search skips click-through components; help areas laid over
    // drawn parts are exactly those, so this one enters them.
    auto* deepest = &owner;
    auto pointInDeepest = point;

    while (auto* child = childAt (*deepest, pointInDeepest))
    {
        // Must come before deepest moves on, since the point is still in the old parent's
        // coordinates.
        pointInDeepest = child->getLocalPoint (deepest, pointInDeepest);
        deepest = child;
    }

    // Climbs back up, so a part without help of its own shows that of its nearest parent. The walk
    // stops below the owner, whose own help name is not used.
    for (auto* c = deepest; c != nullptr && c != &owner; c = c->getParentComponent())
        if (hasProperty (*c, properties::talHelpName))
            return c;

    return nullptr;
}

void InfoStrip::timerCallback()
{
    showHelpAt (juce::Desktop::getMousePosition());

    // Asking for the mouse position waits for the server, which can leave input unread.
    // Last, because the events it hands over may change anything.
    wakeForWaitingWindowEvents (*this);
}

void InfoStrip::showHelpAt (juce::Point<int> screenPosition)
{
    // The safe pointer becomes null when the owner is deleted; the strip then acts as if the mouse
    // were on nothing.
    auto* target = owner != nullptr ? findHelpTarget (*owner, screenPosition) : nullptr;

    // The button's own help shows even while the strip is off.
    const auto nowShown = settings->isEnabled() || target == &helpButton;

    juce::String name, description;

    if (target != nullptr && nowShown)
    {
        name = getTextProperty (*target, properties::talHelpName);
        description = getTextProperty (*target, properties::talHelpDescription);
    }

    // The on/off state is compared too: with the mouse on nothing both texts stay empty, yet
    // switching off must still clear the hint.
    if (name == currentName && description == currentDescription && nowShown == shown)
        return;

    currentName = name;
    currentDescription = description;
    shown = nowShown;
    repaint (textArea);
}

void InfoStrip::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Silent, because a notifying toggle counts as a click in JUCE: onClick would run and flip the
    // setting straight back.
    helpButton.setToggleState (settings->isEnabled(), juce::dontSendNotification);
    showHelpAt (juce::Desktop::getMousePosition());
    repaint();
}

juce::TextLayout InfoStrip::layoutHelp (const juce::String& name, const juce::String& description, float width,
                                        juce::Colour accent, juce::Colour dim)
{
    auto build = [&] (float nameHeight, float descriptionHeight)
    {
        juce::AttributedString text;
        text.setJustification (juce::Justification::centredLeft);
        text.setWordWrap (juce::AttributedString::byWord);
        text.append (name.toUpperCase() + "   ", kitLabelFont (nameHeight), accent);
        text.append (description, uiFont (descriptionHeight), dim);

        juce::TextLayout layout;
        layout.createLayout (text, width);
        return layout;
    };

    auto layout = build (11.0f, 12.5f);

    // One retry only: the smaller layout is returned even if it still wraps.
    if (layout.getNumLines() > 1)
        layout = build (10.0f, 11.5f);

    return layout;
}

void InfoStrip::paint (juce::Graphics& g)
{
    // Lines up with the left edge of the text. In a very narrow strip this lies past the right
    // edge, hence the clamp to zero width below.
    const auto ruleX = helpButton.getRight() + buttonGap;
    g.setColour (ruleColour);
    g.fillRect (ruleX, 0, juce::jmax (0, getWidth() - ruleX), 1);

    if (textArea.isEmpty())
        return;

    // A strip that is off shows the owner's line, never a control's help.
    if (idleText.isNotEmpty() && (! shown || currentName.isEmpty()))
    {
        g.setColour (dimColour);
        g.setFont (uiFont (12.0f));
        g.drawText (idleText, textArea, juce::Justification::centredLeft, true);
        return;
    }

    // Without an idle text, a strip that is off stays blank beside its button and rule.
    if (! shown)
        return;

    if (currentName.isEmpty())
    {
        paintHint (g);
        return;
    }

    const auto layout = layoutHelp (currentName, currentDescription, (float) textArea.getWidth(), accentColour,
                                    dimColour);
    const auto area = textArea.toFloat();
    // A layout 14 high in a strip 30 high gets a box that starts 8 down. A taller layout gets the
    // full height of the strip as its box.
    const auto height = juce::jmin (area.getHeight(), layout.getHeight());
    layout.draw (g, {area.getX(), area.getY() + (area.getHeight() - height) / 2.0f, area.getWidth(), height});
}

void InfoStrip::paintHint (juce::Graphics& g)
{
    g.setColour (dimColour.withAlpha ((juce::uint8) 0x8c));

    const auto font = uiFont (12.0f);

    // Measured first, so that the hint keeps the larger size where it fits on one line. Otherwise
    // it may take two smaller lines, and the scale of 1.0 keeps the glyphs from being squeezed.
    if (font.getStringWidthFloat (hintText) <= (float) textArea.getWidth())
    {
        g.setFont (font);
        g.drawText (hintText, textArea, juce::Justification::centredLeft, false);
        return;
    }

    g.setFont (uiFont (11.0f));
    g.drawFittedText (hintText, textArea, juce::Justification::centredLeft, 2, 1.0f);
}
} // namespace tal
