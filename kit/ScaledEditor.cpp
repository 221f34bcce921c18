#include "kit/ScaledEditor.h"

#include "kit/WindowSettings.h"

#include <cmath>

namespace tal
{
namespace hostwindows
{
    KeepClickable::KeepClickable (juce::Component& ownerToKeep)
        : owner (ownerToKeep)
    {
    }

    KeepClickable::~KeepClickable() { stopTimer(); }

    void KeepClickable::timerCallback() { juce::ignoreUnused (owner, juce::Time::getMillisecondCounter()); }
} // namespace hostwindows

ScaledEditor::ScaledEditor (juce::AudioProcessor& processorToShow, juce::Component& contentToScale,
                            juce::String editorName, double minimumScale, double maximumScale, double defaultScale)
    : juce::AudioProcessorEditor (processorToShow)
    , content (&contentToScale)
    , name (editorName)
    , minScale (minimumScale)
    , maxScale (maximumScale)
    , baseWidth (contentToScale.getWidth())
    , baseHeight (contentToScale.getHeight())
{
    addAndMakeVisible (contentToScale);
    setUpConstrainer();

    auto scale = clampScale (getSavedZoom (name, defaultScale), defaultScale);

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        scale = fitScaleToArea (scale, baseWidth, baseHeight, display->userArea);
        restoring = true; // the fitted first size is not the user's choice: keep the stored zoom
    }

    setScale (juce::jmax (scale, minScale));
    restoring = false;
}

ScaledEditor::~ScaledEditor() = default;

void ScaledEditor::setUpConstrainer()
{
    // A ratio of 0 turns the fixed aspect ratio off, which also avoids dividing by a zero height.
    constrainer.setFixedAspectRatio (baseWidth > 0 && baseHeight > 0 ? (double) baseWidth / baseHeight : 0.0);

    const auto minWidth = juce::roundToInt (baseWidth * minScale);
    const auto minHeight = juce::roundToInt (baseHeight * minScale);
    constrainer.setSizeLimits (minWidth, minHeight, juce::jmax (minWidth, juce::roundToInt (baseWidth * maxScale)),
                               juce::jmax (minHeight, juce::roundToInt (baseHeight * maxScale)));

    setConstrainer (&constrainer);
    setResizable (true, true);
}

double ScaledEditor::fitScaleToArea (double scale, int width, int height, juce::Rectangle<int> userArea)
{
    // Example: content of 1000 by 800 at 1.5 on a 1366 by 728 area may take 1297 by 648. The
    // scales 1.5, 1.0, 0.9 and 0.85 are too big, so 0.75 is returned.
    const auto maxWidth = userArea.getWidth() * 0.95;
    const auto maxHeight = (double) juce::jmax (0, userArea.getHeight() - 80);

    // Each step tests the scale left by the one before, so the first step that fits
    // wins and 0.6 is taken untested.
    for (auto step : {1.0, 0.9, 0.85, 0.75, 0.6})
        if (width * scale > maxWidth || height * scale > maxHeight)
            scale = juce::jmin (step, scale);

    return scale;
}

double ScaledEditor::clampScale (double scale, double fallback) const
{
    if (! std::isfinite (scale))
        scale = fallback;

    return scale < minScale ? minScale : juce::jmin (scale, maxScale);
}

void ScaledEditor::setScale (double scale)
{
    scale = clampScale (scale, minScale);
    setSize (juce::roundToInt (baseWidth * scale), juce::roundToInt (baseHeight * scale));
}

void ScaledEditor::resized()
{
    // Without a width there is no scale to show or remember.
    if (baseWidth > 0)
    {
        const auto scale = getWidth() / (double) baseWidth;
        content->setTransform (juce::AffineTransform::scale ((float) scale));
        content->setBounds (0, 0, baseWidth, baseHeight);

        // A window wider than the limits (a host's, or a frame that ignored them) still
        // stores a zoom the next window can take.
        if (! restoring)
            saveZoom (name, juce::roundToInt (clampScale (scale, minScale) * 100.0) / 100.0);
    }

    restoring = false;
}
} // namespace tal
