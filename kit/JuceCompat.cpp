/*
 * Builds its results from plain JUCE calls and keeps no state between calls. The blur passes rows,
 * then columns, to one helper as a start pointer and a stride; the helper keeps a running sum, so
 * the cost per pixel does not grow with the radius.
 */
#include "kit/JuceCompat.h"

#include <array>
#include <vector>

namespace tal::compat
{
juce::Font fontFromTypeface (juce::Typeface::Ptr typeface, float height)
{
    return juce::Font (typeface).withHeight (height);
}

float stringWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // A count of -1 takes in every glyph, and true counts white space.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

std::unique_ptr<juce::ImageType> preferredTemporaryImageType (const juce::Graphics&)
{
    return std::make_unique<juce::NativeImageType>();
}

namespace
{
    /** One running-mean pass of radius r over n values spaced `stride` apart, zero
        outside; `scratch` holds a copy of the input line. */
    void boxPass (juce::uint8* line, int n, int stride, int r, std::vector<int>& scratch)
    {
        // The pass overwrites the line, but values already replaced must still leave the sum with
        // their old size.
        scratch.resize ((size_t) n);

        for (int i = 0; i < n; ++i)
            scratch[(size_t) i] = line[(std::ptrdiff_t) i * stride];

        const int window = 2 * r + 1;
        int sum = 0;

        for (int i = 0; i < juce::jmin (r, n); ++i)
            sum += scratch[(size_t) i];

        for (int i = 0; i < n; ++i)
        {
            const int entering = i + r;
            const int leaving = i - r - 1;

            if (entering < n)
                sum += scratch[(size_t) entering];

            if (leaving >= 0)
                sum -= scratch[(size_t) leaving];

            line[(std::ptrdiff_t) i * stride] = (juce::uint8) ((sum + window / 2) / window);
        }
    }
} // namespace

void applySingleChannelBoxBlur (juce::Image& image, int radius)
{
    if (radius < 1 || ! image.isValid() || image.getFormat() != juce::Image::SingleChannel)
        return;

    // Radius 5 splits into 2, 2, 1 and radius 1 into 1, 0, 0; zero passes are skipped.
    const std::array<int, 3> radii {(radius + 2) / 3, (radius + 1) / 3, radius / 3};

    juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readWrite);
    std::vector<int> scratch;

    for (int y = 0; y < bitmap.height; ++y)
        for (auto r : radii)
            if (r > 0)
                boxPass (bitmap.getLinePointer (y), bitmap.width, bitmap.pixelStride, r, scratch);

    for (int x = 0; x < bitmap.width; ++x)
        for (auto r : radii)
            if (r > 0)
                boxPass (bitmap.getPixelPointer (x, 0), bitmap.height, bitmap.lineStride, r, scratch);
}
} // namespace tal::compat
