#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/FilesPanel.h"
#include "editor/Palette.h"

// Shared by the Files panel's tests: the colours a done row's figures were painted in, read
// back from the panel's pixels.
namespace paneltest
{
/** Whether a pixel is `ink` drawn over `background` with at least half coverage: it lies
    near the line between the two, past its middle. */
inline bool isInkOver (juce::Colour pixel, juce::Colour ink, juce::Colour background)
{
    const float p[] = {(float) pixel.getRed(), (float) pixel.getGreen(), (float) pixel.getBlue()};
    const float c[] = {(float) ink.getRed(), (float) ink.getGreen(), (float) ink.getBlue()};
    const float b[] = {(float) background.getRed(), (float) background.getGreen(), (float) background.getBlue()};
    float dot = 0.0f, length = 0.0f;

    for (int i = 0; i < 3; ++i)
    {
        dot += (p[i] - b[i]) * (c[i] - b[i]);
        length += (c[i] - b[i]) * (c[i] - b[i]);
    }

    const auto coverage = length > 0.0f ? dot / length : 0.0f;
    float offLine = 0.0f;

    for (int i = 0; i < 3; ++i)
        offLine = std::max (offLine, std::abs (p[i] - (b[i] + coverage * (c[i] - b[i]))));

    return coverage >= 0.5f && offLine <= 12.0f;
}

/** The palette colour, among textPrimary, failRed and passGreen, that a text in `area` is
    drawn in, by name; "none" when too few pixels are of any. The background is the colour
    at the area's left edge, 4 px down (inside a row's highlight, above its text). */
inline juce::String inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    const std::pair<const char*, juce::Colour> inks[] = {
        {"textPrimary", palette.textPrimary}, {"failRed", palette.failRed}, {"passGreen", palette.passGreen}};
    const auto background = image.getPixelAt (area.getX(), area.getY() + 4);
    juce::String best = "none";
    int most = 8; // a glyph's inner pixels, not a fringe of its edges

    for (const auto& [name, colour] : inks)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += isInkOver (image.getPixelAt (x, y), colour, background) ? 1 : 0;

        if (n > most)
        {
            most = n;
            best = name;
        }
    }

    return best;
}

/** The inks of a row's Length, Level, Peak, Noise and verdict columns, in the panel's image. */
inline std::vector<juce::String> figureInks (LectomatEditor::FilesPanel& panel, const juce::Image& image, int row)
{
    const auto columns = LectomatEditor::FilesPanel::layoutColumns (
        {0.0f, 34.0f * (float) row, (float) panel.rows.getWidth(), 34.0f});
    std::vector<juce::String> inks;

    for (const size_t column : {1u, 2u, 3u, 4u, 6u})
        inks.push_back (
            inkIn (image, panel.getLocalArea (&panel.rows, columns[column].area).getSmallestIntegerContainer()));

    return inks;
}
} // namespace paneltest
