#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kit/ComponentProperties.h"
#include "kit/InfoSettings.h"

namespace tal
{
/** Gives a component the help texts that the help strip shows while the mouse is on it
    (the properties talHelpName and talHelpDescription). [message thread] */
void setHelp (juce::Component& component, juce::String name, juce::String description);

/** The one-line help bar at the foot of an editor. While the mouse rests on a control
    of its owner that carries a help name, it shows that name and description; otherwise
    the owner's idle text. Its button switches the strip off and on for every product
    of the maker at once. */
class InfoStrip : public juce::Component, public juce::Timer, public juce::ChangeListener
{
public:
    /** The small "?" on/off button at the strip's left. */
    class HelpButton : public juce::Button
    {
    public:
        HelpButton();

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpButton)
    };

    /** Watches the controls inside `ownerToDescribe`, which must outlive the strip
        (normally the strip is one of its members). [message thread] */
    explicit InfoStrip (juce::Component& ownerToDescribe);
    ~InfoStrip() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Looks at what the mouse is on (see showHelpAt), then hands over window events the
        query may have left unread (wakeForWaitingWindowEvents). [message thread] */
    void timerCallback() override;

    /** Takes the help of what lies at a point on the screen, or none; repaints the text
        only when the name, the description or the on/off state changed. [message thread] */
    void showHelpAt (juce::Point<int> screenPosition);

    /** The shared setting changed. [message thread] */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The component whose help shows for a point on the screen: the deepest component
        of `owner` there, entering click-through components too, then the first of it
        and its parents below `owner` that has a help name. Nothing when the point is
        not on `owner` as shown on screen (outside it, or under another window). [message thread] */
    static juce::Component* findHelpTarget (juce::Component& owner, juce::Point<int> screenPosition);

    /** The help line as drawn: the name in upper case and three spaces, then the
        description; laid out again with smaller sizes when it takes more than one line. [message thread] */
    static juce::TextLayout layoutHelp (const juce::String& name, const juce::String& description, float width,
                                        juce::Colour accent, juce::Colour dim);

    const juce::String& getCurrentName() const noexcept { return currentName; }
    const juce::String& getCurrentDescription() const noexcept { return currentDescription; }
    bool isShowingHelp() const noexcept { return shown; }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }
    HelpButton& getHelpButton() noexcept { return helpButton; }

    // The owner may set these directly (its theme does), then repaint the strip.
    juce::Colour accentColour {kitAccent};
    juce::Colour dimColour {kitTextDim};
    juce::Colour ruleColour {kitPanel};
    juce::Colour textColour {kitText};
    bool showInfoGlyph = false;
    juce::String idleText;

private:
    juce::Component::SafePointer<juce::Component> owner;
    std::shared_ptr<detail::InfoSettings> settings;
    HelpButton helpButton;
    juce::Rectangle<int> textArea;
    juce::String currentName;
    juce::String currentDescription;
    bool shown = true;

    void paintHint (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoStrip)
};
} // namespace tal
