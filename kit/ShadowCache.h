#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include <juce_graphics/juce_graphics.h>

namespace orv
{
/** Draws the drop shadow of a path the way juce::DropShadow::drawForPath does (a blurred
    single-channel mask of the path, filled with the shadow's colour) but with a newer
    JUCE's blur, tal::compat::applySingleChannelBoxBlur: this JUCE's own repeats a
    three-pixel average 2 x radius times along each axis, which spreads softer and
    further, so the pixels differ from its shadows. Keeps the blurred masks and reuses one
    when the same shape is drawn again at the same place, with the same radius and offset.
    The colour is not part of a mask, so one mask serves every colour. Bounded: from 256
    masks on, a new one first drops the less recently used half. Has no lock: draw on the
    message thread only. */
class ShadowCache
{
public:
    ShadowCache();

    /** Draws the shadow of `path` into `g`. Nothing is drawn (and nothing counted) when
        the shadow's area misses the clip or is 2 pixels or less across. [message thread] */
    void drawForPath (juce::Graphics& g, const juce::DropShadow& shadow, const juce::Path& path);

    /** The cached mask that drawForPath would use for this shape in this context, or a
        null image when none is cached. [message thread] */
    juce::Image findMask (const juce::Graphics& g, const juce::DropShadow& shadow, const juce::Path& path) const;

    /** The number of cached masks. [message thread] */
    size_t size() const noexcept { return entries.size(); }

    /** The number of draws that got past the area test. [message thread] */
    std::uint32_t getUseCounter() const noexcept { return useCounter; }

    /** The cache key: 64-bit FNV-1a over the area, radius, offset, image type id, winding
        rule and every element of the path. [any thread] */
    static std::uint64_t makeKey (juce::Rectangle<int> area, int radius, juce::Point<int> offset, int imageTypeId,
                                  const juce::Path& path);

    /** The pixel area that a shadow of `path` covers within `clip` (both expanded by
        radius + 1). [any thread] */
    static juce::Rectangle<int> shadowArea (juce::Rectangle<int> clip, const juce::DropShadow& shadow,
                                            const juce::Path& path);

    static constexpr size_t purgeThreshold = 256;

private:
    struct Entry
    {
        juce::Image image;
        std::uint32_t lastUsed = 0;
    };

    void purge();

    std::unordered_map<std::uint64_t, Entry> entries;
    std::uint32_t useCounter = 0;

    JUCE_DECLARE_NON_COPYABLE (ShadowCache)
};

/** The process's shadow cache, made when none is alive. The cache lives while any
    caller holds the pointer; the holder here keeps it only weakly. [any thread] */
std::shared_ptr<ShadowCache> sharedShadowCache();

/** Draws through sharedShadowCache(); when nothing else holds the cache, it lives only
    for this call. [message thread] */
void drawCachedShadow (juce::Graphics& g, const juce::DropShadow& shadow, const juce::Path& path);
} // namespace orv
