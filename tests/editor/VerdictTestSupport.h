#pragma once

#include <functional>

#include "editor/AdviceList.h"
#include "editor/DrawingHelpers.h"
#include "editor/Palette.h"
#include "plugin/LectomatProcessor.h"
#include "tests/common/platform/MessagePump.h"
#include "tests/editor/EditorTestSupport.h"

// Shared by the tests of the verdict, the cards and the editor's paint: an editor on a
// processor of its own, laid out as at 950 x 800, and results built by hand.
namespace verdicttest
{
/** An editor whose areas, top-bar buttons and advice list are in place as the layout puts
    them at 950 x 800, in the dark palette with the house fonts on. */
struct EditorRig
{
    explicit EditorRig (bool standalone = false);
    ~EditorRig();

    std::unique_ptr<LectomatProcessor> processor;
    std::unique_ptr<LectomatEditor> editor;
};

/** A record of a finished export (kind 2) of `seconds` with the given levels; room tone
    of 2 s at each end, 44.1 kHz mono. */
MeasurementRecord exportRecord (float rms, float peak, float noise, float seconds = 754.0f);

/** A failing export with five fixes: quiet, peaks over, noisy, too much room tone at both ends. */
MeasurementRecord fiveFixRecord();

/** A snapshot of a record with a finish time (0 for none) and an empty level map. */
ResultSnapshot snapshotOf (const MeasurementRecord& record, juce::int64 finishedAt = 0);

/** The local time of today at hh:mm, in milliseconds since 1970, so clock texts are fixed. */
juce::int64 todayAt (int hours, int minutes);

/** A view of the Last export view showing a snapshot. */
ViewState exportView (const ResultSnapshot& shown);

/** A view of the Files view showing a file's result. */
ViewState filesView (const ResultSnapshot& shown, FileType type, const juce::String& name, int index = 0,
                     int count = 1);

/** The advice the editor builds for a view. */
AdviceResult adviceOf (const ViewState& view);

/** An image of `area` of the editor's coordinates, filled with the window background, with
    `paint` drawing in editor coordinates. */
juce::Image paintArea (juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& paint);

/** The pixel of an image painted by paintArea at a point in editor coordinates. */
juce::Colour pixelAt (const juce::Image& image, juce::Rectangle<int> area, float x, float y);

/** Runs the message loop on this (the message) thread until `done` holds or about
    `milliseconds` passed; returns whether `done` held. */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int milliseconds)
{
    return testpump::pumpUntil (done, milliseconds) >= 0;
}

/** Whether two colours differ by at most `tolerance` in every channel. */
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2);

/** Runs a test body in the dark and then the light palette (as the editor's theme when
    one is given, so its copies of colours follow); the suffix names the images. */
void inBothPalettes (const std::function<void (const juce::String& suffix)>& body, LectomatEditor* editor = nullptr);
} // namespace verdicttest
