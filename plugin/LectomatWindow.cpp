/*
 * Shows the fixed-size editor at a zoom, in a host's window or as the content of the standalone
 * program's own. The first base class makes the editor and the scaling base takes it by reference,
 * so the order of the two bases matters. Zoom requests from the keys and the size menu both end in
 * setScale, with the numbers worked out by static functions from plain arguments. The window also
 * lends its look to the frame around it and takes it back before that look is destroyed.
 */
#include "plugin/LectomatWindow.h"

#include "editor/LectomatEditor.h"
#include "editor/Palette.h"
#include "plugin/LectomatProcessor.h"

#include <cmath>

namespace LectomatWindowParts
{
Holder::Holder (LectomatProcessor& processor)
    : editor (std::make_unique<LectomatEditor> (processor))
{
}

Holder::~Holder() = default;

void GripLook::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    g.setColour (palette.textMuted.withAlpha (isMouseOver || isMouseDragging ? 1.0f : 0.6f));

    // Each line joins the bottom and right edges at the same fraction: in a 20 x 20 corner, 0.3
    // gives (6, 18) to (18, 6).
    for (auto f : {0.3f, 0.55f, 0.8f})
        g.drawLine ((float) w * f, (float) h - 2.0f, (float) w - 2.0f, (float) h * f, 1.2f);
}
} // namespace LectomatWindowParts

namespace
{
const juce::Displays::Display* mainDisplay() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(); }

// Either match is enough, since a key pressed with Ctrl held need not carry its plain character.
bool isKey (const juce::KeyPress& key, std::initializer_list<juce::juce_wchar> characters,
            std::initializer_list<int> keyCodes)
{
    for (auto c : characters)
        if (key.getTextCharacter() == c)
            return true;

    for (auto code : keyCodes)
        if (key.getKeyCode() == code)
            return true;

    return false;
}
} // namespace

//==============================================================================
LectomatWindow::LectomatWindow (LectomatProcessor& processorToShow, bool isStandalone)
    : LectomatWindowParts::Holder (processorToShow)
    , tal::ScaledEditor (processorToShow, *editor, isStandalone ? "Lectomat app" : "Lectomat", minimumScale,
                         maximumScale, isStandalone ? defaultWindowScale (true) : 1.0)
    , standalone (isStandalone)
{
    setLookAndFeel (&gripLook);

    // The standalone program's main window resizes by its own frame.
    if (standalone)
        setResizable (true, false);
}

LectomatWindow::~LectomatWindow()
{
    // The frame can outlive this window, so it must let go of frameLook before that member is
    // destroyed.
    releaseFrame();
    setLookAndFeel (nullptr);
}

void LectomatWindow::parentHierarchyChanged()
{
    tal::ScaledEditor::parentHierarchyChanged();

    auto* top = getTopLevelComponent();

    if (frameWithLook == top)
        return;

    releaseFrame();
    frameLook.applyToTopLevelOf (*this);

    // A component that kept a look of its own is not recorded, so releaseFrame has nothing to undo
    // there.
    if (&top->getLookAndFeel() == &frameLook)
        frameWithLook = top;
}

void LectomatWindow::releaseFrame()
{
    // The frame may be gone, which empties the SafePointer, or may have been given another look
    // since; that look stays.
    if (frameWithLook != nullptr && &frameWithLook->getLookAndFeel() == &frameLook)
        frameWithLook->setLookAndFeel (nullptr);

    frameWithLook = nullptr;
}

void LectomatWindow::paint (juce::Graphics& g) { g.fillAll (palette.windowBackground); }

void LectomatWindow::resized()
{
    tal::ScaledEditor::resized();

    // A host may make the window wider than the editor's shape: fit the height and centre.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // The half pixel absorbs rounding. At 1200 x 800 the full width would need a height of 1010,
    // so the scale becomes 1.0 and the editor starts at x = 125.
    if (w * editorHeight / editorWidth - 0.5f > h)
    {
        const auto s = std::min (h / editorHeight, w / editorWidth);
        editor->setTransform (juce::AffineTransform::scale (s).translated ((w - editorWidth * s) * 0.5f, 0.0f));
    }
}

bool LectomatWindow::keyPressed (const juce::KeyPress& key)
{
    if (! key.getModifiers().isCtrlDown())
        return false;

    const auto target = zoomTargetForKey (key, getWidth() / (double) editorWidth, getMaxScale());

    if (target < 0.0)
        return false;

    setScale (target);
    return true;
}

double LectomatWindow::zoomTargetForKey (const juce::KeyPress& key, double current, double top)
{
    if (isKey (key, {'0'}, {'0'}))
        return std::min (top, 1.0);

    if (isKey (key, {'=', '+'}, {'+', '=', juce::KeyPress::numberPadAdd}))
    {
        // The 0.005 margin allows for a width in whole pixels: 1092 / 950 is 1.1495, and without
        // the margin 1.15 would be chosen again instead of 1.25.
        for (auto step : zoomSteps)
            if (step / 100.0 > current + 0.005)
                return std::min (step / 100.0, top);

        return std::min (top, current);
    }

    if (isKey (key, {'-', '_'}, {'-', juce::KeyPress::numberPadSubtract}))
    {
        auto target = current;

        // The steps rise, so the last one below the current zoom wins: 1.0 gives 0.85. At 0.6 none
        // is below and the zoom stays.
        for (auto step : zoomSteps)
            if (step / 100.0 < current - 0.005)
                target = step / 100.0;

        return target;
    }

    return -1.0;
}

double LectomatWindow::getMaxScale() const
{
    if (! standalone)
        return maximumScale;

    if (auto* display = mainDisplay())
        return maxScaleForArea (display->userArea);

    return maximumScale;
}

double LectomatWindow::defaultWindowScale (bool isStandalone)
{
    if (isStandalone)
        if (auto* display = mainDisplay())
            return defaultScaleForArea (display->userArea);

    return 1.0;
}

double LectomatWindow::maxScaleForArea (juce::Rectangle<int> userArea)
{
    // A 1920 x 1040 area gives the smaller of 1900 / 950 and 1000 / 800, so 1.25.
    const auto fit = std::min ((userArea.getWidth() - 20) / (double) editorWidth,
                               (userArea.getHeight() - 40) / (double) editorHeight);
    return juce::jlimit (minimumScale, maximumScale, fit);
}

double LectomatWindow::defaultScaleForArea (juce::Rectangle<int> userArea)
{
    // A 1920 x 1100 area fits 1020 / 800 = 1.275, which is floored to 1.25.
    const auto fit = std::min ((userArea.getWidth() - 80) / (double) editorWidth,
                               (userArea.getHeight() - 80) / (double) editorHeight);
    // Multiples of 0.05; the small allowance keeps 1.65 from flooring to 1.6 when the
    // division lands a hair below it.
    const auto v = std::floor (fit * 20.0 + 1.0e-9) / 20.0;
    return v < 1.0 ? 1.0 : std::min (v, 1.5);
}

juce::PopupMenu LectomatWindow::makeSizeMenu (juce::Component::SafePointer<LectomatWindow> window, double current,
                                              double top)
{
    juce::PopupMenu menu;

    for (auto step : zoomSteps)
    {
        const auto scale = step / 100.0;
        juce::PopupMenu::Item item (juce::String (step) + "%");
        item.itemID = step;
        item.isEnabled = window != nullptr && top + 0.000001 >= scale;
        item.isTicked = std::abs (current - scale) < 0.005;
        // The menu can outlast the window, so the pointer is tested again when the item is chosen.
        item.action = [window, scale]
        {
            if (window != nullptr)
                window->setScale (scale);
        };
        menu.addItem (std::move (item));
    }

    menu.addItem (-1, "Bigger or smaller: Ctrl + and Ctrl " + juce::String::charToString (0x2212), false);
    return menu;
}
