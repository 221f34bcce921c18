#pragma once

#include "editor/LectomatEditor.h"

/** The level map: one measurement over time, with a hover read-out; a click copies the
    time, and in the Files view a drag picks a part of the file to check on its own.

    The panel, the band and the curves are drawn once into two images at the display's
    pixel scale and only blitted afterwards, so a hover repaint draws just the texts.
    The editor writes the flags and the part range directly. Message thread only. */
class LectomatEditor::ChapterMap : public juce::Component
{
public:
    ChapterMap();
    ~ChapterMap() override;

    /** Shows a result; liveSecondsIn is the running take's length in seconds, below 0 when
        none. Pushing the same measurement, elapsed time and view again does nothing; a new
        measurement drops the curve image. [message thread] */
    void setResult (const ResultSnapshot& shown, float liveSecondsIn, bool exportViewIn);

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** Drops both cached images; the editor calls it on a theme change and when the view's
        flags change. */
    void resized() override;

    //==============================================================================
    // Derived values, in component coordinates of the last painted plot area.
    bool hasCurve() const;
    double shownLength() const;
    float timeToX (double seconds) const;
    double xToTime (float x) const;
    float levelToY (float db) const;

    /** The spacing of the time labels for a shown length: at most seven steps, else hours. */
    static double labelStep (double length);

    /** The text at the right of the header and its colour; empty when there is none. */
    struct HeaderNote
    {
        juce::String text;
        juce::Colour colour;
    };
    HeaderNote headerNote (bool curveDrawn) const;

    /** The kept peak event that a pointer at x snaps to (the latest one within 6 px), or -1. */
    int eventNear (float x) const;

    //==============================================================================
    /** The opaque colour painted under the map, or transparent when unknown. With one, the
        cached images are flattened onto it when drawn, so that each paint copies their
        pixels instead of blending them; the pixels on screen are the same. */
    juce::Colour backdrop;
    bool filesMode = false;  // a file of the Files view is shown
    bool dropPrompt = false; // Files view with no files: the drop invitation instead of a map
    std::function<void (float, float)> onPartChosen;
    std::function<void()> onWholeFile;
    MeasurementRecord record;
    std::shared_ptr<const Lectomat::History> history;
    int liveSeconds = -1; // whole seconds of the take being measured, -1 when none
    bool exportView = false;
    juce::Rectangle<float> plotArea;
    float hoverX = -1.0f;
    juce::uint32 copiedAt = 0; // millisecond counter at the last click-copy, 0 = none
    juce::Image backgroundImage;
    juce::Image curveImage;
    float partStart = 0.0f, partEnd = 0.0f;
    float savedPartStart = 0.0f, savedPartEnd = 0.0f;
    float dragStartX = 0.0f;
    bool partChecking = false;
    bool dragging = false;
    juce::Rectangle<float> wholeFileButton;

    // How often each cached image was drawn, for the tests and the benchmark of the cached path.
    int backgroundBuilds = 0;
    int curveBuilds = 0;
    int curvesDrawnAhead = 0; // of curveBuilds, those drawn on the builder's thread

private:
    class CurveBuilder;

    void dropCurve();
    void buildBackground (float scale, juce::Point<int> size);
    void paintBackground (juce::Graphics& g);
    std::function<juce::Image()> curveDrawing (float scale) const;
    void startCurve();
    void paintTexts (juce::Graphics& g, bool curveDrawn);
    void paintLevelTag (juce::Graphics& g, const juce::String& text, float db, juce::Colour colour, bool highlighted);
    void paintTimeLabels (juce::Graphics& g);
    void paintPartHeader (juce::Graphics& g);
    void paintHoverReadout (juce::Graphics& g);
    bool canDrag() const;

    // Each drop of the curve image starts a new generation; a curve drawn ahead on the
    // builder's thread is used only by the paint of its own generation and scale.
    int curveGeneration = 0;
    float paintedScale = 0.0f;
    juce::uint32 paintedAt = 0;
    std::unique_ptr<CurveBuilder> curveBuilder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChapterMap)
};
