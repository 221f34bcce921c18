// Placeholders until the look, the verdict, the cards and the theme are drawn; removed then.
#include "editor/AdviceList.h"

LectomatEditor::Look::Look() = default;
void LectomatEditor::Look::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& c, bool h,
                                                 bool d)
{
    // The class qualifier selects the orv::LookAndFeel version directly. An unqualified call would
    // come back to this override and recurse without end. The other drawing overrides of this
    // class forward in the same way.
    orv::LookAndFeel::drawButtonBackground (g, b, c, h, d);
}
void LectomatEditor::Look::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool h, bool d)
{
    orv::LookAndFeel::drawButtonText (g, b, h, d);
}
void LectomatEditor::Look::drawPopupMenuBackground (juce::Graphics& g, int w, int h)
{
    orv::LookAndFeel::drawPopupMenuBackground (g, w, h);
}
void LectomatEditor::Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& a, bool s, bool act,
                                              bool hi, bool t, bool sub, const juce::String& text,
                                              const juce::String& sk, const juce::Drawable* i, const juce::Colour* c)
{
    orv::LookAndFeel::drawPopupMenuItem (g, a, s, act, hi, t, sub, text, sk, i, c);
}
// Draws nothing, yet the button keeps its bounds and still receives mouse clicks.
void LectomatEditor::InfoButton::paintButton (juce::Graphics&, bool, bool) {}
void LectomatEditor::ViewButton::paintButton (juce::Graphics&, bool, bool) {}
void LectomatEditor::Q7Switch::paintButton (juce::Graphics&, bool, bool) {}
void LectomatEditor::AdviceViewport::visibleAreaChanged (const juce::Rectangle<int>&)
{
    // Calling an empty std::function throws std::bad_function_call, so the callback is tested
    // first and may be left unset. The new visible area is not passed on; a listener has to ask
    // the viewport for it.
    if (onVisibleAreaChanged)
        onVisibleAreaChanged();
}
LectomatEditor::AdviceList::AdviceList() = default;
LectomatEditor::AdviceList::~AdviceList() = default;
void LectomatEditor::AdviceList::layout (int) {}
void LectomatEditor::AdviceList::paint (juce::Graphics&) {}
void paintVerdict (LectomatEditor&, juce::Graphics&, const ViewState&, const AdviceResult&, const juce::String&) {}
void paintStatusLine (LectomatEditor&, juce::Graphics&, const ViewState&, const AdviceResult&) {}
void paintMeasureCards (LectomatEditor&, juce::Graphics&, const ViewState&, const AdviceResult&) {}
void paintRoomToneCard (LectomatEditor&, juce::Graphics&, const ViewState&, const AdviceResult&) {}
// Returns an empty string whatever the duration, so text built with it has nothing in that place.
juce::String formatSecondsShort (float) { return {}; }
void LectomatEditor::paint (juce::Graphics&) {}
// Zero is the index of the dark theme.
int loadTheme() { return 0; }
void saveTheme (LectomatEditor&, int) {}
void LectomatEditor::applyTheme() {}
void LectomatEditor::darkModeSettingChanged() {}
void LectomatEditor::showAppearanceMenu() {}
void LectomatEditor::setHelpTexts() {}
// Answers false without looking at the disk.
bool isQ7Installed() { return false; }
void LectomatEditor::onQ7SwitchClicked() {}
