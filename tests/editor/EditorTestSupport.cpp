/*
 * Paints components into software images and compares them with stored PNG references pixel by
 * pixel. A reference rewrite and the images of a failed comparison go through the same PNG writer.
 * The folder helpers work under one scratch directory that test processes share, so what they
 * create or wipe is not private to a process.
 */
#include "tests/editor/EditorTestSupport.h"

namespace
{
juce::File goldenFile (const juce::String& name)
{
    return juce::File (LECTOMAT_TEST_SOURCE_DIR).getChildFile ("editor/golden").getChildFile (name + ".png");
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream opens an existing file at its end, so without the delete the new PNG would
    // follow the old one's bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

// The largest gap counts, not the sum: (10, 20, 30) against (12, 20, 25) at equal alpha gives 5.
int channelDifference (juce::Colour a, juce::Colour b)
{
    const auto d = [] (juce::uint8 x, juce::uint8 y) { return std::abs ((int) x - (int) y); };
    return std::max ({d (a.getRed(), b.getRed()), d (a.getGreen(), b.getGreen()), d (a.getBlue(), b.getBlue()),
                      d (a.getAlpha(), b.getAlpha())});
}
} // namespace

namespace editortest
{
juce::File scratchFolder()
{
    auto folder = juce::File (LECTOMAT_TEST_SCRATCH_DIR).getChildFile ("editor-images");
    folder.createDirectory();
    return folder;
}

// The folder is wiped first, so two tests using the same group and name would delete each other's
// files.
juce::File freshFolder (const juce::String& group, const juce::String& name)
{
    auto folder = scratchFolder().getChildFile (group).getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

juce::Image paintComponent (juce::Component& component, float scale)
{
    const auto w = juce::roundToInt (component.getWidth() * scale);
    const auto h = juce::roundToInt (component.getHeight() * scale);
    // A component of zero size still gets a valid image of one pixel.
    juce::Image image (juce::Image::ARGB, std::max (1, w), std::max (1, h), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Filled before the scale is applied, so the black covers the whole image and shows wherever
    // the component paints nothing.
    g.fillAll (juce::Colours::black);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

::testing::AssertionResult matchesGolden (const juce::Image& image, const juce::String& name, int tolerance,
                                          int allowedPixels)
{
    const auto reference = goldenFile (name);

    // Comes before the reference is loaded, so a reference that does not exist yet can be written
    // too.
    if (juce::SystemStats::getEnvironmentVariable ("LECTOMAT_WRITE_GOLDEN", {}) == "1")
    {
        writePng (image, reference);
        return ::testing::AssertionFailure() << "wrote the reference " << reference.getFullPathName();
    }

    const auto expected = juce::ImageFileFormat::loadFrom (reference);

    if (! expected.isValid())
        return ::testing::AssertionFailure()
               << "no reference image " << reference.getFullPathName() << " (LECTOMAT_WRITE_GOLDEN=1 writes it)";

    // The loop below reads both images at the same coordinates, so their sizes must agree first.
    if (expected.getBounds() != image.getBounds())
        return ::testing::AssertionFailure() << "size " << image.getWidth() << "x" << image.getHeight()
                                             << ", reference " << expected.getWidth() << "x" << expected.getHeight();

    juce::Image difference (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    int over = 0, worst = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto d = channelDifference (image.getPixelAt (x, y), expected.getPixelAt (x, y));
            worst = std::max (worst, d);

            // With the defaults a difference of 8 passes and 9 counts; 40 such pixels still match,
            // 41 fail.
            if (d > tolerance)
            {
                ++over;
                difference.setPixelAt (x, y, juce::Colours::red);
            }
        }

    if (over <= allowedPixels)
        return ::testing::AssertionSuccess();

    writePng (image, scratchFolder().getChildFile (name + ".actual.png"));
    writePng (difference, scratchFolder().getChildFile (name + ".diff.png"));
    return ::testing::AssertionFailure() << over << " pixels of " << name << " differ by more than " << tolerance
                                         << " (worst " << worst << "); see " << scratchFolder().getFullPathName();
}
} // namespace editortest
