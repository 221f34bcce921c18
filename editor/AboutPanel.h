#pragma once

#include "editor/LectomatEditor.h"

/** The overlay that names the product and tells how to use it, with the review link. A
    click on the link opens the review page; any other click closes the panel. Message
    thread only. */
class LectomatEditor::AboutPanel : public juce::Component
{
public:
    /** The host of the maker's web site, where the review page is. */
    static constexpr const char* reviewHost = "orvane.com";

    AboutPanel();
    ~AboutPanel() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The review page on the maker's web site. */
    static juce::URL reviewPage();

    /** The four steps of how to use it, for the standalone program or the plug-ins. */
    static juce::StringArray steps (bool standalone);

    std::function<void()> onClick;
    bool isStandalone = false;
    juce::Rectangle<float> linkArea; // where the review link was last painted
    bool linkHovered = false;

    /** Opens a web page; the default browser unless a test puts something else here. */
    std::function<void (const juce::URL&)> openPage = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
