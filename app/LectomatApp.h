#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/platform/InstanceLink.h"
#include "app/platform/WindowActivation.h"
#include "app/platform/WindowShapeHints.h"
#include "kit/platform/SoftwareRenderer.h"

class LectomatProcessor;

/** The standalone program: the processor and its editor in one main window, checking the
    files named on the command line, dropped on the window or chosen in it. One instance
    runs per user; a later launch hands its command line to it. Message thread only. */
class LectomatApp : public juce::JUCEApplication
{
public:
    /** The main window: keeps the editor's shape inside its native frame. A size that the
        window manager imposes (maximised, tiled, full-screen, or outside the limits) is
        accepted: the editor then shows at the largest zoom that fits, centred. */
    class Window : public juce::DocumentWindow
    {
    public:
        /** Applies the size limits and the aspect ratio to the client area: the bounds it is
            given are the outer ones, frame included, as a native frame proposes them. */
        class KeepShape : public juce::ComponentBoundsConstrainer
        {
        public:
            ~KeepShape() override;

            void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                              const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                              bool isStretchingBottom, bool isStretchingRight) override;

            Window* window = nullptr; // not owned
        };

        Window();
        ~Window() override;

        void closeButtonPressed() override;

        /** Gives the editor the keyboard focus when the window becomes the active one. */
        void activeWindowStatusChanged() override;

        /** A size that the window manager gave against the hints is corrected once, unless
            the window manager imposes it; the editor is laid out in the client area. */
        void resized() override;

        /** A zoom chosen in the editor sizes the window, unless its size is imposed. */
        void childBoundsChanged (juce::Component* child) override;

        /** The bands beside an editor that does not fill the client area. */
        void paint (juce::Graphics& g) override;

        /** The frame's border and, when the editor does not fill the client area, the bands. */
        juce::BorderSize<int> getContentComponentBorder() override;

        /** JUCE replaces the frame's hints when it moves the window: they are given again. */
        void moved() override;

        /** Hands the limits and the aspect ratio of `constrainer` to the native frame. */
        void applyShapeToFrame();

        /** Brings the client area back within `constrainer`'s limits and aspect ratio. */
        void keepClientShape();

        /** Where the editor goes in a client area of the given size: all of it when it has
            the editor's shape within the limits, else the largest shape within the zoom
            limits that fits, centred. */
        static juce::Rectangle<int> contentAreaFor (int clientWidth, int clientHeight);

        /** True while the window manager holds the window at a size of its own. */
        bool isSizeImposed();

        /** Shows the window again if minimised, raises it and asks for the focus. */
        void bringForward();

        KeepShape constrainer;

    private:
        // Gives the hints again a little after JUCE moved or sized the window: JUCE's
        // connection to the display sends its own hints later than this one's.
        struct HintsTimer : juce::Timer
        {
            std::function<void()> onTime;
            void timerCallback() override
            {
                stopTimer();
                onTime();
            }
        };

        // Paints the window through tal::SoftwareRenderer. Set here, not by the content as a
        // host's frame is: the content is deleted while this window is being destroyed, when
        // taking a look back would make the half-destroyed window lay itself out again.
        tal::WindowLook look;
        WindowShapeHints shapeHints;
        WindowActivation activation;
        HintsTimer hintsTimer;
        juce::Rectangle<int> lastShapeBounds;
        juce::Point<int> lastCorrectedFrom;
        bool correctionPending = false;
        bool layingOut = false;
        juce::BorderSize<int> bands;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
    };

    LectomatApp();
    ~LectomatApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    /** Adds the existing files and folders named by absolute paths on a command line to
        the editor; relative paths, missing paths and options are ignored. True when there
        was at least one such path and a window to take it. */
    bool openCommandLineFiles (const juce::String& commandLine);

    /** The tokens of a command line that openCommandLineFiles passes on. */
    static juce::StringArray commandLineFiles (const juce::String& commandLine);

    std::unique_ptr<LectomatProcessor> processor;
    std::unique_ptr<Window> window;
    std::unique_ptr<InstanceLink> instanceLink;

private:
    /** Deletes the window, and the editor it holds, after the processor has let go of it. */
    void closeWindow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LectomatApp)
};
