#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tal
{
namespace hostwindows
{
    /** A timer made and destroyed with an editor but never started; its callback only
        refreshes the framework's cached millisecond counter. */
    class KeepClickable : public juce::Timer
    {
    public:
        explicit KeepClickable (juce::Component& ownerToKeep);
        ~KeepClickable() override;

        void timerCallback() override;

    private:
        juce::Component& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeepClickable)
    };
} // namespace hostwindows

/** A plug-in editor that shows a fixed-size content component at any zoom between a
    minimum and a maximum scale, keeps the content's aspect ratio and remembers the zoom
    per editor name in the Window settings file. */
class ScaledEditor : public juce::AudioProcessorEditor
{
public:
    /** The content must already have its final (unscaled) size and must outlive this
        base; it is not owned. [message thread] */
    ScaledEditor (juce::AudioProcessor& processorToShow, juce::Component& contentToScale, juce::String editorName,
                  double minimumScale, double maximumScale, double defaultScale);
    ~ScaledEditor() override;

    /** Clamps the scale to the limits and sizes the window to the scaled content,
        keeping its position. A stored zoom is clamped the same way when it is read, and
        a zoom is stored only within the limits. [message thread] */
    void setScale (double scale);

    void resized() override;

    /** The fit-to-display steps: shrinks a remembered scale through 1.0, 0.9, 0.85, 0.75
        and 0.6 until a content of the given size fits the display's user area; never
        raises it. [any thread] */
    static double fitScaleToArea (double scale, int width, int height, juce::Rectangle<int> userArea);

private:
    juce::Component* content = nullptr;
    juce::String name;
    double minScale = 1.0;
    double maxScale = 1.0;
    juce::int32 baseWidth = 0;
    juce::int32 baseHeight = 0;
    bool restoring = false;
    juce::ComponentBoundsConstrainer constrainer;
    hostwindows::KeepClickable keepClickable {*this};

    void setUpConstrainer();

    /** The scale within the limits; `fallback` stands for a value that is no number. */
    double clampScale (double scale, double fallback) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledEditor)
};
} // namespace tal
