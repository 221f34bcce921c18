// Placeholders until the editor's structure, view state and window are built; removed then.
#include "editor/AboutPanel.h"
#include "editor/AdviceList.h"
#include "editor/ChapterMap.h"
#include "editor/ExportPanel.h"
#include "editor/FilesPanel.h"
#include "editor/OutputMeter.h"
#include "plugin/LectomatProcessor.h"

// Building the marks from Unicode code points keeps the source plain ASCII, independent of the
// compiler's encoding. They are initialised at run time, so static objects in other source files
// must not read them while being constructed.
const juce::String LectomatEditor::checkMark = juce::String::charToString (0x2713);
const juce::String LectomatEditor::crossMark = juce::String::charToString (0x2715);
const juce::String LectomatEditor::dashMark = juce::String::charToString (0x2013);
// Two spaces stand on either side of the dot, so text joined with it needs no padding of its own.
const juce::String LectomatEditor::separator = "  " + juce::String::charToString (0x00b7) + "  ";

LectomatEditor::LectomatEditor (LectomatProcessor& p)
    : processor (p)
{
    // JUCE calls resized from within setSize, so that method already runs during construction.
    setSize (950, 800);
}
LectomatEditor::~LectomatEditor() = default;
void LectomatEditor::resized() {}
void LectomatEditor::layoutTopBar() {}
void LectomatEditor::chooseFiles() {}
void LectomatEditor::clearShown() {}
void LectomatEditor::postToEditor (std::function<void (LectomatEditor&)>) {}
void LectomatEditor::showWindowSizeMenu() {}
// The braces return a value-initialised ViewState, with whatever defaults its members declare.
ViewState LectomatEditor::makeViewState() const { return {}; }
AdviceResult LectomatEditor::adviceFor (const ViewState&) const { return {}; }
void LectomatEditor::pushViewToMap() {}
void LectomatEditor::setViewMode (int) {}
void LectomatEditor::selectFile (int) {}
juce::Rectangle<float> LectomatEditor::liveDotArea() const { return {}; }
juce::String LectomatEditor::filesSignature() const { return {}; }
void LectomatEditor::timerCallback() {}
void LectomatEditor::addFiles (const juce::StringArray&) {}
void LectomatEditor::onChapterMapDrag (float, float) {}
void LectomatEditor::onFilesChosen (juce::Component::SafePointer<LectomatEditor>, const juce::FileChooser&) {}
