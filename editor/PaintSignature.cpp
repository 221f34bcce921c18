/*
 * Turns a run of painting calls into one hash per area, without drawing. Calls that set fill,
 * font, transform, clip or opacity update the current state; drawing calls go through draw(),
 * which folds the call's key and that state into each area it may touch. The keyOf() overloads
 * reduce JUCE objects to 64-bit keys, each starting from its own small number so that kinds stay
 * apart. Order counts, so the same shapes drawn in another order sign differently. Typeface
 * addresses and std::hash enter the keys, so signatures compare only within one run of the
 * program.
 */
#include "editor/PaintSignature.h"

#include <cstring>
#include <string_view>

namespace
{
// Not symmetric in h and v, which is what makes the order of calls count. The added constant keeps
// a zero value from leaving a zero hash unchanged.
uint64_t mix (uint64_t h, uint64_t v)
{
    // splitmix64's finaliser over the running value.
    auto z = h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

uint64_t bitsOf (float f)
{
    // Exact bits are compared: 0.0f and -0.0f differ, which costs at most a needless repaint.
    uint32_t u = 0;
    std::memcpy (&u, &f, sizeof (u));
    return u;
}

uint64_t mixFloats (uint64_t h, std::initializer_list<float> values)
{
    for (auto v : values)
        h = mix (h, bitsOf (v));

    return h;
}

uint64_t keyOf (const juce::AffineTransform& t)
{
    return mixFloats (1, {t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12});
}

uint64_t keyOf (const juce::Rectangle<float>& r)
{
    return mixFloats (2, {r.getX(), r.getY(), r.getWidth(), r.getHeight()});
}

uint64_t keyOf (const juce::Path& path)
{
    // The winding rule is part of the key because the same outline can fill differently under it.
    auto h = mix (3, path.isUsingNonZeroWinding() ? 1 : 0);

    for (juce::Path::Iterator i (path); i.next();)
        h = mixFloats (mix (h, (uint64_t) i.elementType), {i.x1, i.y1, i.x2, i.y2, i.x3, i.y3});

    return h;
}

// By the pixels, not by where they are kept: an image drawn again in place is another image.
uint64_t keyOf (const juce::Image& image)
{
    // Width takes the upper half, so 2 by 3 and 3 by 2 give different keys.
    auto h = mix (mix (4, (uint64_t) image.getWidth() << 32 | (uint64_t) image.getHeight()),
                  (uint64_t) image.getFormat());

    if (! image.isValid())
        return h;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Counts only the bytes of real pixels; padding at the end of a line may hold anything and
    // must not alter the key.
    const auto rowBytes = (size_t) (pixels.width * pixels.pixelStride);

    for (int y = 0; y < pixels.height; ++y)
        h = mix (h, std::hash<std::string_view>() (
                        std::string_view (reinterpret_cast<const char*> (pixels.getLinePointer (y)), rowBytes)));

    return h;
}

uint64_t keyOf (const juce::FillType& fill)
{
    auto h = mix (mix (5, fill.colour.getARGB()), keyOf (fill.transform));

    if (const auto* gradient = fill.gradient.get())
    {
        h = mixFloats (mix (h, gradient->isRadial ? 1 : 2),
                       {gradient->point1.x, gradient->point1.y, gradient->point2.x, gradient->point2.y});

        for (int i = 0; i < gradient->getNumColours(); ++i)
            h = mix (mix (h, bitsOf ((float) gradient->getColourPosition (i))), gradient->getColour (i).getARGB());
    }

    if (fill.image.isValid())
        h = mix (h, keyOf (fill.image));

    return h;
}

uint64_t keyOf (const juce::Font& font)
{
    // The address tells apart typefaces that share a name and style.
    auto h = mix (6, (uint64_t) (juce::pointer_sized_int) font.getTypefacePtr().get());
    h = mix (h, (uint64_t) font.getTypefaceName().hashCode64());
    h = mix (h, (uint64_t) font.getTypefaceStyle().hashCode64());
    return mixFloats (mix (h, font.isUnderlined() ? 1 : 0),
                      {font.getHeight(), font.getHorizontalScale(), font.getExtraKerningFactor()});
}
} // namespace

PaintSignature::PaintSignature (std::vector<juce::Rectangle<int>> areasToSign)
    : areas (std::move (areasToSign))
    , signatures (areas.size(), 0)
{
    // Glyphs drawn before any setFont() are then signed with the default font's key, not 0.
    state.fontKey = keyOf (state.font);
}

void PaintSignature::draw (uint64_t call, juce::Rectangle<float> bounds)
{
    // Areas are in the painter's outermost coordinates, so bounds are transformed first. Rounding
    // outwards plus one pixel takes in soft edges: x from 10.2 to 19.6 becomes 9 to 21, which also
    // signs an area starting at 20.
    const auto onScreen = bounds.transformedBy (state.transform).getSmallestIntegerContainer().expanded (1);
    auto op = mix (call, state.fill);
    op = mix (mix (op, state.clip), keyOf (state.transform));
    op = mix (op, bitsOf (state.opacity));

    for (size_t i = 0; i < areas.size(); ++i)
        if (areas[i].intersects (onScreen))
            signatures[i] = mix (signatures[i], op);
}

void PaintSignature::changeClip (uint64_t change)
{
    // A running hash of clip calls, not a region; the transform is included because clip shapes
    // are given in current coordinates.
    state.clip = mix (mix (state.clip, change), keyOf (state.transform));
}

juce::Rectangle<int> PaintSignature::allAreas() const
{
    juce::Rectangle<int> all;

    for (const auto& a : areas)
        all = all.isEmpty() ? a : all.getUnion (a);

    return all;
}

//==============================================================================
void PaintSignature::setOrigin (juce::Point<int> o) { addTransform (juce::AffineTransform::translation (o)); }

// The new transform applies first: with a scale of 2 in force, adding a shift of 10 takes x = 5 to
// 15, then 30.
void PaintSignature::addTransform (const juce::AffineTransform& t) { state.transform = t.followedBy (state.transform); }

bool PaintSignature::clipToRectangle (const juce::Rectangle<int>& r)
{
    changeClip (keyOf (r.toFloat()));
    return true;
}

bool PaintSignature::clipToRectangleList (const juce::RectangleList<int>& list)
{
    for (const auto& r : list)
        changeClip (keyOf (r.toFloat()));

    return true;
}

// The 7 separates excluding a rectangle from clipping to it.
void PaintSignature::excludeClipRectangle (const juce::Rectangle<int>& r) { changeClip (mix (7, keyOf (r.toFloat()))); }

void PaintSignature::clipToPath (const juce::Path& path, const juce::AffineTransform& t)
{
    changeClip (mix (keyOf (path), keyOf (t)));
}

void PaintSignature::clipToImageAlpha (const juce::Image& image, const juce::AffineTransform& t)
{
    changeClip (mix (keyOf (image), keyOf (t)));
}

bool PaintSignature::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    // The clip itself is not followed: a painter that skips nothing is signed the same.
    return r.toFloat().transformedBy (state.transform).getSmallestIntegerContainer().intersects (allAreas());
}

juce::Rectangle<int> PaintSignature::getClipBounds() const
{
    // Callers expect their own coordinates: under a scale of 2, an area 200 wide is reported as
    // 100.
    return allAreas().toFloat().transformedBy (state.transform.inverted()).getSmallestIntegerContainer();
}

void PaintSignature::saveState() { saved.push_back (state); }

void PaintSignature::restoreState()
{
    // An unmatched restore leaves the state as it is.
    if (saved.empty())
        return;

    state = saved.back();
    saved.pop_back();
}

void PaintSignature::beginTransparencyLayer (float opacity)
{
    // Saved first so that endTransparencyLayer() undoes the change. The layer's opacity goes into
    // the clip key, where a setOpacity() inside the layer can't overwrite it. Layers share the
    // stack with saveState(), so the two must nest.
    saveState();
    changeClip (mix (8, bitsOf (opacity)));
}

void PaintSignature::endTransparencyLayer() { restoreState(); }

void PaintSignature::setFill (const juce::FillType& fill) { state.fill = keyOf (fill); }

void PaintSignature::setOpacity (float opacity) { state.opacity = opacity; }

void PaintSignature::setInterpolationQuality (juce::Graphics::ResamplingQuality q)
{
    // Kept in the clip key, so restoreState() brings back the earlier quality too.
    changeClip (mix (9, (uint64_t) q));
}

//==============================================================================
void PaintSignature::fillRect (const juce::Rectangle<int>& r, bool replace)
{
    // Replacing and blending give different pixels for a translucent fill, hence two numbers.
    draw (mix (replace ? 10 : 11, keyOf (r.toFloat())), r.toFloat());
}

void PaintSignature::fillRect (const juce::Rectangle<float>& r) { draw (mix (12, keyOf (r)), r); }

void PaintSignature::fillRectList (const juce::RectangleList<float>& list)
{
    // One by one, so an area is signed only by the rectangles near it.
    for (const auto& r : list)
        fillRect (r);
}

void PaintSignature::fillPath (const juce::Path& path, const juce::AffineTransform& t)
{
    draw (mix (mix (13, keyOf (path)), keyOf (t)), path.getBoundsTransformed (t));
}

void PaintSignature::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    draw (mix (mix (14, keyOf (image)), keyOf (t)), image.getBounds().toFloat().transformedBy (t));
}

void PaintSignature::drawLine (const juce::Line<float>& line)
{
    // A horizontal line's bounds have no height; the margin gives them some.
    draw (mixFloats (15, {line.getStartX(), line.getStartY(), line.getEndX(), line.getEndY()}),
          juce::Rectangle<float> (line.getStart(), line.getEnd()).expanded (1.0f));
}

void PaintSignature::setFont (const juce::Font& font)
{
    state.font = font;
    state.fontKey = keyOf (font);
}

void PaintSignature::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    // A glyph's ink lies within about an em of its origin: wider bounds only sign more.
    const auto h = state.font.getHeight() * std::max (1.0f, state.font.getHorizontalScale());
    // For a height of 20 at normal width this spans x from -10 to 40 and y from -30 to 20 around
    // the origin.
    const juce::Rectangle<float> ink {-0.5f * h, -1.5f * h, 2.5f * h, 2.5f * h};
    draw (mix (mix (mix (16, (uint64_t) glyphNumber), state.fontKey), keyOf (t)), ink.transformedBy (t));
}
