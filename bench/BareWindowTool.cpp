// The reference for the program's start-up and idle figures: a bare JUCE DocumentWindow
// program, built and linked as the program is (on lectomat_juce, Release), that shows an
// empty window of the editor's size and does nothing else.
#include <juce_gui_basics/juce_gui_basics.h>

class BareWindowTool : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "lectomat-bare-window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::DocumentWindow> ("Bare window", juce::Colours::black,
                                                         juce::DocumentWindow::minimiseButton
                                                             | juce::DocumentWindow::closeButton);
        window->setUsingNativeTitleBar (true);
        window->centreWithSize (950, 800);
        window->setVisible (true);
    }

    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<juce::DocumentWindow> window;
};

START_JUCE_APPLICATION (BareWindowTool)
