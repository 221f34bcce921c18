/*
 * Draws blurred shadows and keeps their masks in a hash map, so that repeated paints skip the
 * costly blur. A draw works out the pixel area, hashes it with the shape into a key, makes the
 * mask if the key is new, and then tints the mask with the shadow's colour. A running use counter
 * stamps the entries, and purge relies on those stamps to tell old from recent.
 */
#include "kit/ShadowCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kit/JuceCompat.h"

namespace orv
{
namespace
{
    struct Fnv1a
    {
        std::uint64_t hash = 0xcbf29ce484222325ull;

        void add (std::uint32_t word) noexcept
        {
            for (int i = 0; i < 4; ++i)
            {
                // Bytes are taken lowest first by shifting, so the hash does not depend on the
                // machine's byte order.
                hash ^= (word >> (8 * i)) & 0xffu;
                hash *= 0x100000001b3ull;
            }
        }

        void add (int value) noexcept { add ((std::uint32_t) value); }

        void add (float value) noexcept
        {
            std::uint32_t bits;
            static_assert (sizeof (bits) == sizeof (value));
            // The bit pattern is hashed, not the number, so the slightest change of a coordinate
            // gives a different input.
            std::memcpy (&bits, &value, sizeof (bits));
            add (bits);
        }
    };

    int typeIdFor (const juce::Graphics& g) { return tal::compat::preferredTemporaryImageType (g)->getTypeID(); }
} // namespace

ShadowCache::ShadowCache()
    : entries (8)
{
    entries.max_load_factor (1.0f);
}

juce::Rectangle<int> ShadowCache::shadowArea (juce::Rectangle<int> clip, const juce::DropShadow& shadow,
                                              const juce::Path& path)
{
    // The clip grows too, because a shape just outside it can still blur into it. A path at 10, 10
    // of 20 by 20 with radius 4 and no offset gives 5, 5 of 30 by 30.
    return (path.getBounds().getSmallestIntegerContainer() + shadow.offset)
        .expanded (shadow.radius + 1)
        .getIntersection (clip.expanded (shadow.radius + 1));
}

std::uint64_t ShadowCache::makeKey (juce::Rectangle<int> area, int radius, juce::Point<int> offset, int imageTypeId,
                                    const juce::Path& path)
{
    Fnv1a fnv;
    fnv.add (area.getX());
    fnv.add (area.getY());
    fnv.add (area.getWidth());
    fnv.add (area.getHeight());
    fnv.add (radius);
    fnv.add (offset.x);
    fnv.add (offset.y);
    fnv.add (imageTypeId);
    fnv.add (path.isUsingNonZeroWinding() ? 1 : 0);

    juce::Path::Iterator element (path);

    while (element.next())
    {
        fnv.add ((int) element.elementType);
        fnv.add (element.x1);
        fnv.add (element.y1);
        fnv.add (element.x2);
        fnv.add (element.y2);
        fnv.add (element.x3);
        fnv.add (element.y3);
    }

    return fnv.hash;
}

juce::Image ShadowCache::findMask (const juce::Graphics& g, const juce::DropShadow& shadow,
                                   const juce::Path& path) const
{
    // Area and key must be built exactly as in drawForPath, or the lookup would miss. Looking up
    // does not count as a use.
    const auto area = shadowArea (g.getClipBounds(), shadow, path);
    const auto found = entries.find (makeKey (area, shadow.radius, shadow.offset, typeIdFor (g), path));
    return found != entries.end() ? found->second.image : juce::Image();
}

void ShadowCache::drawForPath (juce::Graphics& g, const juce::DropShadow& shadow, const juce::Path& path)
{
    const auto area = shadowArea (g.getClipBounds(), shadow, path);

    if (area.isEmpty() || area.getWidth() <= 2 || area.getHeight() <= 2)
        return;

    const auto imageType = tal::compat::preferredTemporaryImageType (g);
    const auto key = makeKey (area, shadow.radius, shadow.offset, imageType->getTypeID(), path);

    ++useCounter;

    auto found = entries.find (key);

    if (found == entries.end())
    {
        juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, *imageType);

        {
            // The inner scope ends this context before the blur touches the mask's pixels.
            juce::Graphics maskGraphics (mask);

            if (! maskGraphics.isClipEmpty() && ! path.isEmpty())
            {
                maskGraphics.setColour (juce::Colours::white);
                // Moves the path from the target's coordinates to the mask's: with an area
                // starting at 5 and no offset, x = 10 lands on 5.
                maskGraphics.fillPath (path,
                                       juce::AffineTransform::translation ((float) (shadow.offset.x - area.getX()),
                                                                           (float) (shadow.offset.y - area.getY())));
            }
        }

        tal::compat::applySingleChannelBoxBlur (mask, shadow.radius);

        // Purging comes before the insertion, since the new entry still carries stamp 0 and would
        // be dropped as the oldest.
        if (entries.size() >= purgeThreshold)
            purge();

        found = entries.emplace (key, Entry {mask, 0}).first;
    }

    found->second.lastUsed = useCounter;

    g.setColour (shadow.colour);
    // The final true uses the mask as an alpha channel for the colour just set.
    g.drawImageAt (found->second.image, area.getX(), area.getY(), true);
}

void ShadowCache::purge()
{
    // Keep the more recently used half: drop everything used before the median.
    std::vector<std::uint32_t> used;
    used.reserve (entries.size());

    for (const auto& entry : entries)
        used.push_back (entry.second.lastUsed);

    // With 256 entries the middle is index 128: the 128 older masks go, and the median itself
    // stays. The list must not be empty here, which the threshold in drawForPath ensures.
    const auto middle = used.begin() + (std::ptrdiff_t) (used.size() / 2);
    std::nth_element (used.begin(), middle, used.end());
    const auto median = *middle;

    for (auto i = entries.begin(); i != entries.end();)
    {
        if (i->second.lastUsed < median)
            i = entries.erase (i);
        else
            ++i;
    }
}

std::shared_ptr<ShadowCache> sharedShadowCache()
{
    struct Holder
    {
        juce::SpinLock lock;
        std::weak_ptr<ShadowCache> cache;
    };

    static Holder holder;

    // The lock spans both the check and the creation, so two threads cannot each make a cache.
    const juce::SpinLock::ScopedLockType scope (holder.lock);

    if (auto live = holder.cache.lock())
        return live;

    // With a separate allocation, the cache's memory is freed with its last owner even though the
    // holder keeps a weak pointer.
    std::shared_ptr<ShadowCache> fresh (new ShadowCache());
    holder.cache = fresh;
    return fresh;
}

void drawCachedShadow (juce::Graphics& g, const juce::DropShadow& shadow, const juce::Path& path)
{
    sharedShadowCache()->drawForPath (g, shadow, path);
}
} // namespace orv
