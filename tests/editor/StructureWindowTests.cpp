/*
 * Checks the zoom rules of the plug-in and standalone windows, first as plain functions fed with
 * tables of numbers, then on real windows. The live tests go through setScale, setSize, key
 * presses or menu actions, and read the result from the window's width, the editor's transform or
 * the saved zoom. Zooms are saved in settings that the tests share, so a test that opens a window
 * calls forgetZooms before building it. Colours come from the global palette, which the drawing
 * tests set first.
 */
#include <gtest/gtest.h>

#include "editor/LectomatEditor.h"
#include "editor/Palette.h"
#include "kit/WindowSettings.h"
#include "plugin/LectomatWindow.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/StructureTestSupport.h"

using structuretest::makeProcessor;

namespace
{
const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);

juce::KeyPress ctrlKey (int keyCode, juce::juce_wchar text) { return juce::KeyPress (keyCode, ctrl, text); }

// Each test starts from no remembered zoom.
void forgetZooms()
{
    // The plug-in and the standalone window save under different names, so both are cleared; a
    // zoom left by an earlier test would change the first width that the live tests expect.
    tal::windowSettings().removeValue (tal::zoomKey ("Lectomat"));
    tal::windowSettings().removeValue (tal::zoomKey ("Lectomat app"));
}

// Widths are whole pixels, so this only comes near the zoom: 1.15 * 950 = 1092.5, and 1092 or 1093
// gives a scale about 0.0005 off, inside the callers' 0.001.
double scaleOf (const juce::Component& window) { return window.getWidth() / 950.0; }
} // namespace

TEST (StructureWindow, ZoomKeysStepThroughTheZooms)
{
    struct Case
    {
        juce::KeyPress key;
        double current, top, expected;
    };

    // The 0.005 tolerance works downwards too: from 0.853 the step 0.85 counts as the current one,
    // so smaller gives 0.75. With it, a zoom that rounding has shifted slightly still moves a full
    // step.
    const Case cases[] = {
        {ctrlKey ('+', '+'), 1.0, 2.0, 1.15},
        {ctrlKey ('+', '+'), 1.148, 2.0, 1.25}, // 115 % lies within 0.005 above and is skipped
        {ctrlKey ('+', '+'), 2.0, 2.0, 2.0},
        {ctrlKey ('=', '='), 0.6, 2.0, 0.75},
        {ctrlKey (juce::KeyPress::numberPadAdd, 0), 1.5, 2.0, 1.75},
        {ctrlKey ('+', '+'), 0.85, 0.86, 0.86}, // limited by the display
        {ctrlKey ('+', '+'), 0.86, 0.86, 0.86},
        {ctrlKey ('-', '-'), 1.0, 2.0, 0.85},
        {ctrlKey ('-', '_'), 0.6, 2.0, 0.6}, // nothing smaller: the current zoom stays
        {ctrlKey (juce::KeyPress::numberPadSubtract, 0), 0.853, 2.0, 0.75},
        {ctrlKey ('-', '-'), 2.0, 0.86, 1.75}, // smaller ignores the display's limit
        {ctrlKey ('0', '0'), 1.5, 2.0, 1.0},
        {ctrlKey ('0', '0'), 1.5, 0.8, 0.8},
        {ctrlKey ('1', '1'), 1.0, 2.0, -1.0}, // not a zoom key
    };

    for (const auto& c : cases)
        EXPECT_NEAR (LectomatWindow::zoomTargetForKey (c.key, c.current, c.top), c.expected, 1.0e-9)
            << c.key.getTextDescription() << " at " << c.current << ", top " << c.top;
}

TEST (StructureWindow, DisplayLimitsAndFirstScale)
{
    struct Case
    {
        juce::Rectangle<int> area;
        double maxScale, firstScale;
    };

    // The limit takes 40 off the height: (1400 - 40) / 800 = 1.7, kept within 0.6 and 2.0. The
    // first zoom takes 80 off both sides: min ((1920 - 80) / 950, (1080 - 80) / 800) = 1.25, kept
    // within 1.0 and 1.5. So the first zoom can exceed the limit, as at 800 x 500.
    const Case cases[] = {
        {{0, 0, 1366, 728}, 0.86, 1.0},  // 688 / 800; the first zoom never goes below 1
        {{0, 0, 2560, 1400}, 1.7, 1.5},  // 1.65 is limited to 1.5
        {{0, 0, 1920, 1040}, 1.25, 1.2}, // min (1.936, 1.2)
        {{0, 0, 1920, 1080}, 1.3, 1.25}, {{0, 0, 1280, 860}, 1.025, 1.0},
        {{0, 0, 800, 500}, 0.6, 1.0},    {{0, 0, 4000, 3000}, 2.0, 1.5},
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (LectomatWindow::maxScaleForArea (c.area), c.maxScale, 1.0e-9) << c.area.toString();
        EXPECT_DOUBLE_EQ (LectomatWindow::defaultScaleForArea (c.area), c.firstScale) << c.area.toString();
    }

    EXPECT_EQ (LectomatWindow::defaultWindowScale (false), 1.0);
}

TEST (StructureWindow, PlugInWindowHoldsTheEditorAtItsZoom)
{
    forgetZooms();
    auto processor = makeProcessor (false);
    LectomatWindow window (*processor, false);

    ASSERT_NE (window.editor, nullptr);
    EXPECT_EQ (window.editor->getParentComponent(), &window);
    EXPECT_FALSE (window.standalone);
    EXPECT_EQ (window.getWidth(), 950);
    EXPECT_EQ (window.getHeight(), 800);
    EXPECT_EQ (window.getMaxScale(), 2.0);
    EXPECT_EQ (&window.getLookAndFeel(), &window.gripLook);
    EXPECT_TRUE (window.isResizable());
    EXPECT_NE (window.resizableCorner, nullptr);

    window.setScale (1.25);
    // 1.25 * 950 = 1187.5 becomes 1188, yet the saved zoom below must be 1.25 and not 1188 / 950 =
    // 1.2505.
    EXPECT_EQ (window.getWidth(), 1188);
    EXPECT_DOUBLE_EQ (tal::getSavedZoom ("Lectomat", 0.0), 1.25);
    EXPECT_DOUBLE_EQ (tal::getSavedZoom ("Lectomat app", 0.0), 0.0);

    // The size button follows the zoom at the next tick.
    for (auto scale : {0.6, 1.25, 2.0, 1.0})
    {
        window.setScale (scale);
        window.editor->timerCallback();
        EXPECT_EQ (window.editor->sizeButton.getButtonText(), juce::String (juce::roundToInt (scale * 100)) + "%");
        EXPECT_TRUE (window.editor->sizeButton.isVisible());
    }
}

TEST (StructureWindow, KeysReachTheWindowOnlyWithCtrl)
{
    forgetZooms();
    auto processor = makeProcessor (false);
    LectomatWindow window (*processor, false);

    EXPECT_FALSE (window.keyPressed (juce::KeyPress ('+', {}, '+')));
    EXPECT_EQ (window.getWidth(), 950);

    EXPECT_TRUE (window.keyPressed (ctrlKey ('+', '+')));
    EXPECT_NEAR (scaleOf (window), 1.15, 0.001);
    // After rounding, the width stands for about 1.1495 or 1.1505. Either way 1.15 counts as the
    // current step, so the next one is 1.25.
    EXPECT_TRUE (window.keyPressed (ctrlKey ('+', '+')));
    EXPECT_NEAR (scaleOf (window), 1.25, 0.001);
    EXPECT_TRUE (window.keyPressed (ctrlKey ('-', '-')));
    EXPECT_NEAR (scaleOf (window), 1.15, 0.001);
    EXPECT_TRUE (window.keyPressed (ctrlKey ('0', '0')));
    EXPECT_EQ (window.getWidth(), 950);
    EXPECT_FALSE (window.keyPressed (ctrlKey ('a', 'a')));
}

TEST (StructureWindow, StandaloneWindowHasNoCornerAndAFirstSizeForTheScreen)
{
    forgetZooms();
    auto processor = makeProcessor (true);
    LectomatWindow window (*processor, true);

    EXPECT_TRUE (window.standalone);
    EXPECT_TRUE (window.editor->standalone);
    EXPECT_TRUE (window.isResizable());
    EXPECT_EQ (window.resizableCorner, nullptr);

    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    // The default zoom does not go below 1 and may be too large for a small screen, so the
    // expected width takes it through fitScaleToArea as well.
    const auto first = tal::ScaledEditor::fitScaleToArea (LectomatWindow::defaultScaleForArea (display->userArea), 950,
                                                          800, display->userArea);
    EXPECT_EQ (window.getWidth(), juce::roundToInt (950 * first));
    EXPECT_DOUBLE_EQ (window.getMaxScale(), LectomatWindow::maxScaleForArea (display->userArea));

    window.setScale (0.75);
    EXPECT_DOUBLE_EQ (tal::getSavedZoom ("Lectomat app", 0.0), 0.75);
}

TEST (StructureWindow, SizeMenuOffersTheZoomsTheDisplayAllows)
{
    forgetZooms();
    auto processor = makeProcessor (false);
    LectomatWindow window (*processor, false);

    struct Case
    {
        bool withWindow;
        double current, top;
        int lastEnabled, ticked; // percent; 0 for none
    };

    // A tick needs the current zoom within 0.005 of a step: 0.853 ticks 85, 0.856 ticks nothing. A
    // top of 0.86 leaves 85 as the largest enabled step. Without a window nothing can be chosen,
    // but the current zoom is still ticked.
    const Case cases[] = {
        {true, 1.0, 2.0, 200, 100},   {true, 0.853, 0.86, 85, 85}, {true, 0.856, 0.86, 85, 0},
        {true, 1.15, 1.15, 115, 115}, {false, 1.0, 1.0, 0, 100},
    };

    for (const auto& c : cases)
    {
        const auto menu = LectomatWindow::makeSizeMenu (c.withWindow ? &window : nullptr, c.current, c.top);
        juce::PopupMenu::MenuItemIterator items (menu);
        juce::StringArray texts;

        for (auto step : LectomatWindow::zoomSteps)
        {
            ASSERT_TRUE (items.next());
            const auto& item = items.getItem();
            texts.add (item.text);
            EXPECT_EQ (item.isEnabled, step <= c.lastEnabled) << step << " at top " << c.top;
            EXPECT_EQ (item.isTicked, step == c.ticked) << step << " at " << c.current;
        }

        ASSERT_TRUE (items.next());
        EXPECT_EQ (items.getItem().itemID, -1);
        EXPECT_FALSE (items.getItem().isEnabled);
        EXPECT_EQ (items.getItem().text, juce::String::fromUTF8 ("Bigger or smaller: Ctrl + and Ctrl \xe2\x88\x92"));
        EXPECT_FALSE (items.next());
        EXPECT_EQ (texts.joinIntoString (" "), "60% 75% 85% 100% 115% 125% 150% 175% 200%");
    }

    // Each item carries its action; a window that has gone is left alone.
    auto menu = LectomatWindow::makeSizeMenu (&window, 1.0, 2.0);
    juce::PopupMenu::MenuItemIterator items (menu);

    // An item's ID is its percentage, so the 75 % action can be found and run without showing the
    // menu.
    while (items.next())
        if (items.getItem().itemID == 75)
            items.getItem().action();

    // 0.75 * 950 = 712.5 is an exact half and goes to the even 712, just as 1187.5 went to 1188.
    EXPECT_EQ (window.getWidth(), 712);

    auto gone = std::make_unique<LectomatWindow> (*processor, false);
    auto orphan = LectomatWindow::makeSizeMenu (gone.get(), 1.0, 2.0);
    // The menu and its actions outlive the window from here on, so an action must notice that its
    // window is gone before using it.
    gone.reset();
    juce::PopupMenu::MenuItemIterator orphanItems (orphan);
    ASSERT_TRUE (orphanItems.next());
    orphanItems.getItem().action(); // nothing to resize, and no crash
}

TEST (StructureWindow, WideHostWindowCentresTheEditor)
{
    forgetZooms();
    auto processor = makeProcessor (false);
    LectomatWindow window (*processor, false);

    window.setSize (1400, 800);
    const auto t = window.editor->getTransform();
    // The smaller ratio sets the scale: min (1400 / 950, 800 / 800) = 1. The spare width, 1400 -
    // 950 = 450, is split between the two sides, which gives the shift of 225.
    EXPECT_FLOAT_EQ (t.mat00, 1.0f);
    EXPECT_FLOAT_EQ (t.mat11, 1.0f);
    EXPECT_FLOAT_EQ (t.mat02, 225.0f);
    EXPECT_FLOAT_EQ (t.mat12, 0.0f);
    EXPECT_DOUBLE_EQ (tal::getSavedZoom ("Lectomat", 0.0), 1.47); // the width-based zoom is the one kept

    // The bands beside the editor show the window's background.
    setPalette (true);
    const auto image = editortest::paintComponent (window);
    {
        const auto file = editortest::scratchFolder().getChildFile ("structure-wide-window.png");
        // The output stream would append to an existing file, so the old picture goes first. The
        // checks below read the image in memory, not the PNG.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    // The editor covers x from 225 to 1175, so 100 and 1300 lie in the left and right bands.
    EXPECT_EQ (image.getPixelAt (100, 400).getARGB(), palette.windowBackground.getARGB());
    EXPECT_EQ (image.getPixelAt (1300, 400).getARGB(), palette.windowBackground.getARGB());

    // A window of the editor's shape is not moved.
    window.setSize (1093, 920);
    EXPECT_FLOAT_EQ (window.editor->getTransform().mat02, 0.0f);
    // The height alone would give 920 / 800 = 1.15 and half a pixel to spare; the width's 1093 /
    // 950 = 1.1505 must win, with no shift.
    EXPECT_NEAR (window.editor->getTransform().mat00, 1093.0f / 950.0f, 1.0e-6f);
}

TEST (StructureWindow, CornerResizerDrawsInTheMutedTextColour)
{
    setPalette (true);
    LectomatWindowParts::GripLook look;

    for (auto over : {false, true})
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            look.drawCornerResizer (g, 40, 40, over, false);
        }

        // The lines' strongest pixels carry the colour's alpha: 1.0 under the mouse, else 0.6.
        juce::Colour strongest;

        // A default Colour has alpha 0, so the first pixel with any cover replaces it.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);

        // 0.6 * 255 = 153; the margin of 12 allows for smoothed edges that do not reach full
        // cover.
        EXPECT_NEAR (strongest.getAlpha(), over ? 255 : 153, 12) << over;
        EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
        // ARGB pixels are stored premultiplied and lose a little colour at partial alpha, hence
        // the margin of 6.
        EXPECT_NEAR (strongest.getRed(), palette.textMuted.getRed(), 6);
        EXPECT_NEAR (strongest.getGreen(), palette.textMuted.getGreen(), 6);
        EXPECT_NEAR (strongest.getBlue(), palette.textMuted.getBlue(), 6);
    }
}

TEST (StructureWindow, EditorWithoutWindowHidesTheSizeButton)
{
    auto processor = makeProcessor (false);
    LectomatEditor editor (*processor);
    editor.timerCallback();
    EXPECT_FALSE (editor.sizeButton.isVisible());
}

// A host gives the window a frame of the framework's own, which the window asks to paint
// through the faster renderer for as long as the window lives; a frame with a look of its
// own keeps it.
TEST (StructureWindow, AHostsFrameTakesTheWindowsRendererWhileTheWindowLives)
{
    forgetZooms();
    auto processor = makeProcessor (false);
    juce::Component frame;
    auto window = std::make_unique<LectomatWindow> (*processor, false);
    frame.addAndMakeVisible (*window);

    // Adding the window was enough: the frame had no look of its own and now uses one that is a
    // member of the window.
    EXPECT_EQ (&frame.getLookAndFeel(), &window->frameLook);
    const auto context = frame.getLookAndFeel().createGraphicsContext (juce::Image (juce::Image::ARGB, 8, 8, true), {},
                                                                       {{0, 0, 8, 8}});
    EXPECT_NE (dynamic_cast<tal::SoftwareRenderer*> (context.get()), nullptr);
    EXPECT_EQ (&window->getLookAndFeel(), &window->gripLook); // the window's own look is unchanged

    // Moved to another frame, the window takes its look along.
    juce::Component otherFrame;
    otherFrame.addAndMakeVisible (*window);
    // A component with no look and no parent falls back to the default, so this shows that the
    // first frame was released.
    EXPECT_EQ (&frame.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    EXPECT_EQ (&otherFrame.getLookAndFeel(), &window->frameLook);

    window.reset();
    // frameLook dies with the window, so the frame must have let go of it by then.
    EXPECT_EQ (&otherFrame.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

    juce::LookAndFeel_V4 own;
    frame.setLookAndFeel (&own);
    window = std::make_unique<LectomatWindow> (*processor, false);
    frame.addAndMakeVisible (*window);
    EXPECT_EQ (&frame.getLookAndFeel(), &own);
    window.reset();
    EXPECT_EQ (&frame.getLookAndFeel(), &own);
    // Being declared later, own is destroyed before frame, so the frame drops it first; a look
    // must not go while a component still uses it.
    frame.setLookAndFeel (nullptr);
}
