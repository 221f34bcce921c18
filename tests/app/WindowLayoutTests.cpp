#include <gtest/gtest.h>

#include "app/LectomatApp.h"
#include "editor/Palette.h"
#include "kit/WindowSettings.h"
#include "plugin/LectomatProcessor.h"
#include "plugin/LectomatWindow.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/StructureTestSupport.h"

TEST (StandaloneWindowLayout, TheEditorFitsAnyClientAreaCentred)
{
    const struct
    {
        int width, height;
        juce::Rectangle<int> editor;
    } cases[] = {
        {1092, 920, {0, 0, 1092, 920}},       // the editor's shape: all of it
        {1092, 919, {0, 0, 1092, 919}},       // a pixel off is the same shape
        {1920, 1061, {330, 0, 1260, 1061}},   // maximised on 1920 x 1080: 1.33, bands left and right
        {1092, 1061, {0, 70, 1092, 920}},     // maximised vertically: bands above and below
        {2400, 2000, {250, 200, 1900, 1600}}, // larger than 2.0 allows: 2.0, centred
        {300, 200, {-135, -140, 570, 480}},   // smaller than 0.6 allows: 0.6, centred
        {2375, 2000, {237, 200, 1900, 1600}}, // the editor's shape, but beyond the limits
    };

    for (const auto& c : cases)
        EXPECT_EQ (LectomatApp::Window::contentAreaFor (c.width, c.height), c.editor) << c.width << " x " << c.height;
}

TEST (StandaloneWindowLayout, AnImposedSizeShowsTheWholeEditorAtTheZoomThatFits)
{
    // As in the program: JUCE then handles the display's errors (a bare display without a
    // window manager lacks atoms that JUCE asks for).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    tal::windowSettings().removeValue (tal::zoomKey ("Lectomat app"));
    auto processor = structuretest::makeProcessor (true);

    {
        LectomatApp::Window window;
        window.setContentOwned (processor->createEditorIfNeeded(), true);
        auto* content = dynamic_cast<LectomatWindow*> (window.getContentComponent());
        ASSERT_NE (content, nullptr);

        // What a window manager gives a maximised window on a 1920 x 1080 screen.
        window.setSize (1920, 1061);
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (330, 0, 1260, 1061));
        content->editor->timerCallback();
        EXPECT_EQ (content->editor->sizeButton.getButtonText(), "133%");
        EXPECT_DOUBLE_EQ (tal::getSavedZoom ("Lectomat app", 0.0), 1.33);

        // The bands show the editor's window background, not the frame's black.
        setPalette (true);
        const auto image = editortest::paintComponent (window);
        EXPECT_EQ (image.getPixelAt (100, 530).getARGB(), palette.windowBackground.getARGB());
        EXPECT_EQ (image.getPixelAt (1800, 530).getARGB(), palette.windowBackground.getARGB());

        // Back at the editor's shape the editor fills the client area again, and a zoom
        // chosen in it sizes the window.
        window.setSize (1092, 920);
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 1092, 920));
        content->setScale (1.5);
        EXPECT_EQ (window.getWidth(), 1425);
        EXPECT_EQ (window.getHeight(), 1200);
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 1425, 1200));

        if (auto* editor = processor->getActiveEditor())
            processor->editorBeingDeleted (editor);
    }
}
