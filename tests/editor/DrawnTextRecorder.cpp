/*
 * Renders through a software renderer while noting each glyph's typeface and number in drawing
 * order. A question about a text converts it to glyph numbers again, once per recorded typeface,
 * and searches the notes for that run. Nothing clears the notes, so an answer covers all that the
 * recorder has drawn.
 */
#include "tests/editor/DrawnTextRecorder.h"

namespace verdicttest
{
DrawnTextRecorder::DrawnTextRecorder (int width, int height)
    : image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType())
    , inner (image)
{
}

void DrawnTextRecorder::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    // The font comes from the renderer, which setFont() is forwarded to, so it is the one this
    // glyph is drawn with.
    glyphs.push_back ({inner.getFont().getTypefacePtr(), glyphNumber});
    inner.drawGlyph (glyphNumber, t);
}

bool DrawnTextRecorder::drew (const juce::String& text) const
{
    std::vector<juce::Typeface*> faces;

    for (const auto& g : glyphs)
        if (std::find (faces.begin(), faces.end(), g.typeface.get()) == faces.end())
            faces.push_back (g.typeface.get());

    for (auto* face : faces)
    {
        // The glyphs of the text's visible characters in this typeface.
        std::vector<int> expected;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (juce::CharacterFunctions::isWhitespace (c))
                continue;

            juce::Array<int> numbers;
            juce::Array<float> offsets;
            face->getGlyphPositions (juce::String::charToString (c), numbers, offsets);

            for (const auto n : numbers)
                expected.push_back (n);
        }

        if (expected.empty())
            return true;

        std::vector<int> drawn;

        // Glyphs of other typefaces keep their place as -1, so a run can't close up over them: 5,
        // -1, 6 doesn't contain 5, 6.
        for (const auto& g : glyphs)
            drawn.push_back (g.typeface.get() == face ? g.number : -1);

        if (std::search (drawn.begin(), drawn.end(), expected.begin(), expected.end()) != drawn.end())
            return true;
    }

    return false;
}

::testing::AssertionResult DrawnTextRecorder::drewText (const juce::String& text) const
{
    if (drew (text))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" was not drawn";
}
} // namespace verdicttest
