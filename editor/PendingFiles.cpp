// Placeholders until the panels, the drop and the keys are built; removed then.
#include "editor/AboutPanel.h"
#include "editor/ExportPanel.h"
#include "editor/FilesPanel.h"

LectomatEditor::FilesPanel::FilesPanel() = default;
LectomatEditor::FilesPanel::~FilesPanel() = default;
// Ignores its arguments, so a caller sees no change in the panel.
void LectomatEditor::FilesPanel::summariseFiles (const std::vector<Lectomat::FileBatch::Entry>&, int) {}
LectomatEditor::ExportPanel::ExportPanel() = default;
LectomatEditor::ExportPanel::~ExportPanel() = default;
LectomatEditor::AboutPanel::AboutPanel() = default;
LectomatEditor::AboutPanel::~AboutPanel() = default;
void LectomatEditor::showFilesPanel (bool) {}
void LectomatEditor::showExportPanel (bool) {}
void LectomatEditor::showAboutPanel (bool) {}
void LectomatEditor::paintOverChildren (juce::Graphics&) {}
// Returning false tells JUCE the key was not used, so it can be offered to the parent components.
bool LectomatEditor::keyPressed (const juce::KeyPress&) { return false; }
// With false here JUCE does not treat the editor as a target for the dragged files, so the enter,
// exit and drop handlers below are not called for them.
bool LectomatEditor::isInterestedInFileDrag (const juce::StringArray&) { return false; }
void LectomatEditor::fileDragEnter (const juce::StringArray&, int, int) {}
void LectomatEditor::fileDragExit (const juce::StringArray&) {}
void LectomatEditor::filesDropped (const juce::StringArray&, int, int) {}
