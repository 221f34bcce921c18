#include "kit/platform/SoftwareRenderer.h"

#include "kit/platform/CheckedJuceVersion.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

static_assert (tal::platform::isCheckedJuceVersion, "recheck what kit/platform/CheckedJuceVersion.h lists");

namespace
{
using RectangleListRegion =
    juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>::RectangleListRegion;

/** The glyph edge tables of every SoftwareRenderer. Deleted with the framework's other
    singletons, before the typefaces its entries hold. */
class GlyphCache : private juce::DeletedAtShutdown
{
public:
    ~GlyphCache() override { clearSingletonInstance(); }

    struct Glyph
    {
        juce::Typeface::Ptr typeface; // keeps the typeface, and so its address, alive
        std::unique_ptr<juce::EdgeTable> edges;
        bool snapToPixel = false;
    };

    /** The glyph as the framework's cache would make it for this font. Hold `lock`. */
    const Glyph& find (const juce::Font& font, int glyphNumber)
    {
        auto typeface = font.getTypefacePtr();
        const Key key {typeface.get(), font.getHeight(), font.getHorizontalScale(), glyphNumber};

        if (auto found = glyphs.find (key); found != glyphs.end())
            return found->second;

        if ((int) glyphs.size() >= tal::SoftwareRenderer::maxCachedGlyphs)
            glyphs.clear();

        auto& glyph = glyphs[key];
        const auto height = font.getHeight();
        glyph.typeface = typeface;
        glyph.snapToPixel = typeface->isHinted();
        glyph.edges.reset (typeface->getEdgeTableForGlyph (
            glyphNumber, juce::AffineTransform::scale (height * font.getHorizontalScale(), height), height));
        return glyph;
    }

    int size() const { return (int) glyphs.size(); }

    std::mutex lock;

    JUCE_DECLARE_SINGLETON (GlyphCache, false)

private:
    // The edge table depends on nothing else: kerning and underline are applied elsewhere.
    struct Key
    {
        const juce::Typeface* typeface;
        float height, horizontalScale;
        int glyph;

        bool operator== (const Key& other) const noexcept
        {
            return typeface == other.typeface && height == other.height && horizontalScale == other.horizontalScale
                   && glyph == other.glyph;
        }
    };

    struct KeyHash
    {
        size_t operator() (const Key& k) const noexcept
        {
            auto h = std::hash<const void*>() (k.typeface);
            for (auto part :
                 {std::hash<float>() (k.height), std::hash<float>() (k.horizontalScale), std::hash<int>() (k.glyph)})
                h = h * 1099511628211u ^ part;
            return h;
        }
    };

    std::unordered_map<Key, Glyph, KeyHash> glyphs;
};

JUCE_IMPLEMENT_SINGLETON (GlyphCache)

/** The device pixels that the framework's float rectangle fill covers fully, or an empty
    rectangle when one of its edges covers a pixel in part. */
juce::Rectangle<int> wholePixels (juce::Rectangle<float> deviceArea)
{
    const juce::RenderingHelpers::FloatRectangleRasterisingInfo f (deviceArea);

    if ((f.topAlpha | f.bottomAlpha | f.leftAlpha | f.rightAlpha) != 0)
        return {};

    return {f.left, f.top, f.right - f.left, f.bottom - f.top};
}
} // namespace

namespace tal
{
void SoftwareRenderer::fillRect (const juce::Rectangle<int>& area, bool replaceExistingContents)
{
    const auto& t = stack->transform;

    if (t.isRotated || ! fillOpaque (t.isOnlyTranslated ? t.translated (area) : t.transformed (area)))
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (area, replaceExistingContents);
}

void SoftwareRenderer::fillRect (const juce::Rectangle<float>& area)
{
    const auto& t = stack->transform;

    if (t.isRotated || ! fillOpaque (wholePixels (t.isOnlyTranslated ? t.translated (area) : t.transformed (area))))
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (area);
}

// For an opaque colour, the framework's fill replaces every pixel of the area within each
// clip rectangle with the colour: so does this, or it returns false and leaves it to it.
bool SoftwareRenderer::fillOpaque (juce::Rectangle<int> deviceArea)
{
    auto& state = *stack;

    if (state.clip == nullptr)
        return true;

    const auto* region = dynamic_cast<const RectangleListRegion*> (state.clip.get());

    if (region == nullptr || deviceArea.isEmpty() || ! state.fillType.isColour() || ! state.fillType.colour.isOpaque()
        || state.image.getFormat() != juce::Image::ARGB)
        return false;

    juce::Image::BitmapData pixels (state.image, juce::Image::BitmapData::readWrite);

    if (pixels.pixelStride != (int) sizeof (juce::uint32))
        return false;

    const auto value = state.fillType.colour.getPixelARGB().getNativeARGB();
    const auto area = deviceArea.getIntersection (state.image.getBounds());

    for (const auto& clipRectangle : region->clip)
    {
        const auto part = clipRectangle.getIntersection (area);

        for (auto y = part.getY(); y < part.getBottom(); ++y)
            std::fill_n (reinterpret_cast<juce::uint32*> (pixels.getPixelPointer (part.getX(), y)), part.getWidth(),
                         value);
    }

    return true;
}

// The framework's own steps for a glyph (its position and size in device pixels, the
// rounding of its place), with this cache in place of the framework's.
void SoftwareRenderer::drawGlyph (int glyphNumber, const juce::AffineTransform& transform)
{
    auto& state = *stack;

    if (state.clip == nullptr)
        return;

    if (! transform.isOnlyTranslation() || state.transform.isRotated)
        return juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);

    juce::Point<float> position (transform.getTranslationX(), transform.getTranslationY());
    juce::Font font (state.font);

    if (state.transform.isOnlyTranslated)
    {
        position += state.transform.offset.toFloat();
    }
    else
    {
        const auto& m = state.transform.complexTransform;
        position = state.transform.transformed (position);
        font.setHeight (state.font.getHeight() * m.mat11);

        if (const auto xScale = m.mat00 / m.mat11; std::abs (xScale - 1.0f) > 0.01f)
            font.setHorizontalScale (xScale);
    }

    auto& cache = *GlyphCache::getInstance();
    const std::scoped_lock hold (cache.lock);
    const auto& glyph = cache.find (font, glyphNumber);

    if (glyph.snapToPixel)
        position.x = std::floor (position.x + 0.5f);

    if (glyph.edges != nullptr)
        state.fillEdgeTable (*glyph.edges, position.x, juce::roundToInt (position.y));
}

int SoftwareRenderer::cachedGlyphCount()
{
    auto& cache = *GlyphCache::getInstance();
    const std::scoped_lock hold (cache.lock);
    return cache.size();
}

//==============================================================================
std::unique_ptr<juce::LowLevelGraphicsContext> WindowLook::createGraphicsContext (
    const juce::Image& imageToRenderOn, juce::Point<int> origin, const juce::RectangleList<int>& initialClip)
{
    return std::make_unique<SoftwareRenderer> (imageToRenderOn, origin, initialClip);
}

void WindowLook::applyToTopLevelOf (juce::Component& content)
{
    auto* top = content.getTopLevelComponent();

    if (top != &content && &top->getLookAndFeel() == &juce::LookAndFeel::getDefaultLookAndFeel())
        top->setLookAndFeel (this);
}
} // namespace tal
