/*
 * Turns the font files and licence texts compiled into KitResources into JUCE fonts and strings.
 * Each typeface has a loader whose function-local static holds it, so the font data is handed to
 * JUCE once per process. The public getters pick a loader by weight and pass the typeface, with a
 * height, to compat::fontFromTypeface. Three of them first look at houseFontsEnabled, at each
 * call, to choose between the two sets; fonts already handed out keep the face they were made
 * with.
 */
#include "kit/HouseFonts.h"

#include "kit/JuceCompat.h"

#include "KitResources.h"

namespace tal
{
// A plain bool without any locking, so the three getters that read it belong on the message
// thread, although the typefaces behind them can be requested from elsewhere. After a switch, text
// has to be laid out and painted again with newly requested fonts.
bool houseFontsEnabled = false;

namespace
{
    juce::Typeface::Ptr load (const char* data, int size)
    {
        // A null result is passed on as it is. The calling loader's static then keeps that null
        // until the process ends, as its initialiser does not run a second time.
        auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

        // The typeface keeps the glyphs it has drawn, and JUCE's leak detector counts them in
        // a static made with the first glyph of the process. Drawing one here, before the
        // typeface's own static is complete, makes that count outlive the typeface at exit,
        // so the glyphs are gone when it is checked.
        if (face != nullptr)
        {
            juce::Path outline;
            face->getOutlineForGlyph ('a', outline);
        }

        return face;
    }

    // One function-local static per typeface: made on first use, thread-safely, and
    // kept until the process ends.
    juce::Typeface::Ptr interRegular()
    {
        static const auto face = load (KitResources::InterRegular_otf, KitResources::InterRegular_otfSize);
        return face;
    }

    juce::Typeface::Ptr interMedium()
    {
        static const auto face = load (KitResources::InterMedium_otf, KitResources::InterMedium_otfSize);
        return face;
    }

    juce::Typeface::Ptr interSemiBold()
    {
        static const auto face = load (KitResources::InterSemiBold_otf, KitResources::InterSemiBold_otfSize);
        return face;
    }

    juce::Typeface::Ptr interBold()
    {
        static const auto face = load (KitResources::InterBold_otf, KitResources::InterBold_otfSize);
        return face;
    }

    juce::Typeface::Ptr jetBrainsMonoBold()
    {
        static const auto face = load (KitResources::JetBrainsMonoBold_ttf, KitResources::JetBrainsMonoBold_ttfSize);
        return face;
    }

    juce::Typeface::Ptr michromaRegular()
    {
        static const auto face = load (KitResources::MichromaRegular_ttf, KitResources::MichromaRegular_ttfSize);
        return face;
    }

    juce::Typeface::Ptr plexRegular()
    {
        static const auto face = load (KitResources::IBMPlexSansCondensedRegular_ttf,
                                       KitResources::IBMPlexSansCondensedRegular_ttfSize);
        return face;
    }

    juce::Typeface::Ptr plexMedium()
    {
        static const auto face = load (KitResources::IBMPlexSansCondensedMedium_ttf,
                                       KitResources::IBMPlexSansCondensedMedium_ttfSize);
        return face;
    }

    juce::Typeface::Ptr plexSemiBold()
    {
        static const auto face = load (KitResources::IBMPlexSansCondensedSemiBold_ttf,
                                       KitResources::IBMPlexSansCondensedSemiBold_ttfSize);
        return face;
    }

    juce::Typeface::Ptr unboundedLight()
    {
        static const auto face = load (KitResources::UnboundedLight_ttf, KitResources::UnboundedLight_ttfSize);
        return face;
    }

    juce::Typeface::Ptr unboundedExtraBold()
    {
        static const auto face = load (KitResources::UnboundedExtraBold_ttf, KitResources::UnboundedExtraBold_ttfSize);
        return face;
    }

    // The explicit byte count bounds the read, so the resource needs no terminating zero.
    juce::String text (const char* data, int size) { return juce::String::fromUTF8 (data, size); }
} // namespace

juce::Typeface::Ptr embeddedTypeface (int weight)
{
    switch (weight)
    {
        case Bold:
            return interBold();
        case SemiBold:
            return interSemiBold();
        case Medium:
            return interMedium();
        // Regular has no case of its own: 0 lands here together with values outside the enum, such
        // as -1 or 4, so each weight yields a face.
        default:
            return interRegular();
    }
}

juce::Font uiFont (float height, int weight) { return compat::fontFromTypeface (embeddedTypeface (weight), height); }

juce::Font monoFont (float height) { return compat::fontFromTypeface (jetBrainsMonoBold(), height); }

juce::Font displayFont (float height) { return compat::fontFromTypeface (michromaRegular(), height); }

juce::Font houseFont (float height, int weight)
{
    // Compares by order, unlike the exact match in embeddedTypeface. Bold (3) and anything above
    // it give SemiBold, the heaviest face loaded for this set, and negative values give Regular.
    auto face = weight > Medium ? plexSemiBold() : (weight == Medium ? plexMedium() : plexRegular());
    return compat::fontFromTypeface (face, height);
}

juce::Font houseTitleFont (float height, int weight)
{
    // Expects a TitleWeight. The two enums share numbers: 1 is ExtraBold here but Medium in
    // houseFont, and FontWeight's Bold (3) would come out as Light.
    return compat::fontFromTypeface (weight == ExtraBold ? unboundedExtraBold() : unboundedLight(), height);
}

juce::Font houseFiguresFont (float height)
{
    // The scale is applied here so that callers pass one nominal height for either set: 10 becomes
    // 11.2 in the house face and stays 10 in the monospaced one.
    if (houseFontsEnabled)
        return houseFont (height * 1.12f, SemiBold).withExtraKerningFactor (0.02f);

    return monoFont (height);
}

juce::Font houseStrongFont (float height)
{
    if (houseFontsEnabled)
        return houseFont (height * 1.16f, SemiBold);

    return uiFont (height, SemiBold);
}

juce::Font houseLabelFont (float height)
{
    // Kerning is a proportion of the font's height. At a nominal 10 the house label is 11.4 high
    // with 1.14 added per character, and the Inter one is 10 high with 1.2.
    if (houseFontsEnabled)
        return houseFont (height * 1.14f, Medium).withExtraKerningFactor (0.1f);

    return uiFont (height, Medium).withExtraKerningFactor (0.12f);
}

juce::String fontLicenceText()
{
    using namespace KitResources;
    // The trailing blank line lets another text be appended directly; houseLicenceText ends
    // without one.
    return text (OFLInter_txt, OFLInter_txtSize) + "\n\n" + text (OFLJetBrainsMono_txt, OFLJetBrainsMono_txtSize)
           + "\n\n" + text (OFLMichroma_txt, OFLMichroma_txtSize) + "\n\n"
           + text (OFLChakraPetch_txt, OFLChakraPetch_txtSize) + "\n\n";
}

juce::String houseLicenceText()
{
    using namespace KitResources;
    return text (OFLIBMPlexSansCondensed_txt, OFLIBMPlexSansCondensed_txtSize) + "\n\n"
           + text (OFLUnbounded_txt, OFLUnbounded_txtSize);
}
} // namespace tal
