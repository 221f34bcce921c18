#pragma once

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/common/TestHome.h"

// Shared by the editor's tests: a private home folder, painting components into images and
// comparing them with reference images kept under tests/editor/golden.
namespace editortest
{
using testhome::talworksFolder;
using testhome::testHome;

/** Paints a component (and its children) at the given scale into an opaque image. */
juce::Image paintComponent (juce::Component& component, float scale = 1.0f);

/** Compares an image with tests/editor/golden/<name>.png: passes when no channel of any
    pixel differs by more than `tolerance` except for at most `allowedPixels` pixels.
    With LECTOMAT_WRITE_GOLDEN=1 in the environment the reference is written instead (and
    the test fails, so a rewrite is never mistaken for a pass). A failing comparison writes
    the image and a difference image beside the scratch folder for a look. */
::testing::AssertionResult matchesGolden (const juce::Image& image, const juce::String& name, int tolerance = 8,
                                          int allowedPixels = 40);

/** Where a test may write images to look at (not committed). */
juce::File scratchFolder();

/** An empty folder of the scratch folder, `group/name`, made afresh for one test. */
juce::File freshFolder (const juce::String& group, const juce::String& name);
} // namespace editortest
