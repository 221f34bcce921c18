#pragma once

#include <memory>

#include "kit/ScaledEditor.h"
#include "kit/platform/SoftwareRenderer.h"

class LectomatEditor;
class LectomatProcessor;

namespace LectomatWindowParts
{
/** The window's first base: makes the editor before the scaling base, which shows it, and
    deletes it after that base is gone. */
struct Holder
{
    explicit Holder (LectomatProcessor& processor);
    ~Holder(); // where the editor is a complete type

    std::unique_ptr<LectomatEditor> editor;
};

/** Draws the window's corner resizer in the editor's palette. */
class GripLook : public juce::LookAndFeel_V4
{
public:
    void drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;
};
} // namespace LectomatWindowParts

/** The processor's window in a host and the content of the standalone program's main
    window: the fixed 950 x 800 editor at a zoom from 0.6 to 2.0, with the zoom keys, the
    window-size menu and a first size that suits the screen. Message thread only. */
class LectomatWindow : public LectomatWindowParts::Holder, public tal::ScaledEditor
{
public:
    static constexpr int editorWidth = 950;
    static constexpr int editorHeight = 800;
    static constexpr double minimumScale = 0.6;
    static constexpr double maximumScale = 2.0;
    static constexpr int zoomSteps[] = {60, 75, 85, 100, 115, 125, 150, 175, 200}; // percent

    LectomatWindow (LectomatProcessor& processorToShow, bool isStandalone);
    ~LectomatWindow() override;

    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** The largest zoom the window may take: limited by the main display in the standalone
        program, 2.0 in a plug-in. */
    double getMaxScale() const;

    /** The first zoom of a new window: 1.0 in a plug-in, fitted to the main display in the
        standalone program. */
    static double defaultWindowScale (bool isStandalone);

    /** getMaxScale of the standalone program for a display's user area. */
    static double maxScaleForArea (juce::Rectangle<int> userArea);

    /** defaultWindowScale of the standalone program for a display's user area. */
    static double defaultScaleForArea (juce::Rectangle<int> userArea);

    /** The zoom a key asks for at the current zoom and the largest allowed, or a negative
        value when the key is not a zoom key. */
    static double zoomTargetForKey (const juce::KeyPress& key, double current, double top);

    /** The window-size menu: one item per zoom step (enabled up to `top` when there is a
        window, ticked at `current`) and the keys' reminder. */
    static juce::PopupMenu makeSizeMenu (juce::Component::SafePointer<LectomatWindow> window, double current,
                                         double top);

    LectomatWindowParts::GripLook gripLook;
    bool standalone = false;

    /** The look given to a top-level component that has none, such as the frame of a
        host's window, so that the window paints through tal::SoftwareRenderer. */
    tal::WindowLook frameLook;
    juce::Component::SafePointer<juce::Component> frameWithLook;

private:
    void releaseFrame(); // takes frameLook back from the frame that has it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LectomatWindow)
};
