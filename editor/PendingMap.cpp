// Placeholders until the level map and the output meter are drawn; removed then.
#include "editor/ChapterMap.h"
#include "editor/OutputMeter.h"

LectomatEditor::ChapterMap::ChapterMap() = default;
LectomatEditor::ChapterMap::~ChapterMap() = default;
void LectomatEditor::ChapterMap::setResult (const ResultSnapshot&, int, bool) {}
void LectomatEditor::ChapterMap::paint (juce::Graphics&) {}
void LectomatEditor::ChapterMap::resized() {}
LectomatEditor::OutputMeter::OutputMeter() = default;
LectomatEditor::OutputMeter::~OutputMeter() = default;
void LectomatEditor::OutputMeter::paint (juce::Graphics&) {}
