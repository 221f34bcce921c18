/*
 * Follows a theme from the window settings to the drawn colours: reading and storing its text,
 * publishing the index, copying the palette into the editor's components, reacting to the
 * desktop's dark mode and picking from the appearance menu. The tests share global state (the
 * settings file, `palette`, `currentTheme` and `themeGeneration`), so those that save a theme put
 * dark and index 0 back at their end. EditorRig supplies the editor and selects the dark palette
 * both when it is built and when it goes. Index 0 is dark, 1 light and 2 auto.
 */
#include "editor/FilesPanel.h"
#include "editor/Theme.h"
#include "tests/editor/VerdictTestSupport.h"

#include "kit/ComponentProperties.h"
#include "kit/JuceCompat.h"
#include "kit/WindowSettings.h"

using namespace verdicttest;

namespace
{
// A component without the property reads as transparent black, so callers compare plain colours
// and need not handle an empty optional.
juce::Colour arcOf (const juce::Component& c)
{
    return tal::getColourProperty (c, tal::properties::talArcColour).value_or (juce::Colour());
}

juce::File settingsFile() { return tal::windowSettings().getFile(); }

struct MenuEntry
{
    juce::String text;
    bool header, enabled, ticked;
    std::function<void()> action;
};

// Copies the items out because the callers pass a temporary menu, which is gone once this returns.
// The copied `action` can then be called directly, without showing a menu.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({item.text, item.isSectionHeader, item.isEnabled, item.isTicked, item.action});
    }
    return entries;
}
} // namespace

TEST (Theme, LoadingReadsOnlyTheExactTexts)
{
    // Matching is exact in case and spacing: "Light", "AUTO" and "light " with its trailing blank
    // give 0, the same as an empty text.
    const std::pair<const char*, int> cases[] = {{"dark", 0}, {"light", 1}, {"auto", 2},  {"Light", 0},
                                                 {"AUTO", 0}, {"", 0},      {"light ", 0}};

    for (const auto& [text, theme] : cases)
    {
        tal::setWindowSettingText ("Lectomat", "theme", text);
        EXPECT_EQ (loadTheme(), theme) << text;
    }

    tal::windowSettings().removeValue ("theme.Lectomat");
    EXPECT_EQ (loadTheme(), 0);
}

TEST (Theme, SavingStoresPublishesAndApplies)
{
    EditorRig rig;
    auto& e = *rig.editor;
    tal::setWindowSettingText ("Lectomat", "theme", "dark");
    // The counter is global and other tests raise it too, so only differences from this starting
    // value are checked.
    const auto generation = themeGeneration;

    saveTheme (e, 1);
    EXPECT_EQ (tal::getWindowSettingText ("Lectomat", "theme", {}), "light");
    EXPECT_EQ (currentTheme, 1);
    EXPECT_EQ (themeGeneration, generation + 1);
    EXPECT_EQ (e.theme, 1);
    EXPECT_EQ (e.appliedThemeGeneration, themeGeneration);
    EXPECT_FALSE (paletteIsDark);
    EXPECT_EQ (palette.windowBackground.getARGB(), 0xffe4e2dd);

    // The same choice again leaves the file as it is, but still counts and applies.
    const auto written = tal::compat::lastWriteMillis (settingsFile());
    ASSERT_GT (written, 0);
    // A second write within the same millisecond would leave the same file time and look like no
    // write, hence the pause.
    juce::Thread::sleep (20);
    // Puts the palette out of step with the light theme, so that only a real second apply can turn
    // `paletteIsDark` false again.
    setPalette (true);
    saveTheme (e, 1);
    EXPECT_EQ (tal::compat::lastWriteMillis (settingsFile()), written);
    EXPECT_EQ (themeGeneration, generation + 2);
    EXPECT_FALSE (paletteIsDark);

    saveTheme (e, 2);
    EXPECT_EQ (tal::getWindowSettingText ("Lectomat", "theme", {}), "auto");
    EXPECT_EQ (paletteIsDark, juce::Desktop::getInstance().isDarkModeActive());
    saveTheme (e, 7);
    EXPECT_EQ (tal::getWindowSettingText ("Lectomat", "theme", {}), "dark");
    EXPECT_FALSE (paletteIsDark); // an unknown index draws light, though "dark" is stored

    saveTheme (e, 0);
    currentTheme = 0;
}

TEST (Theme, ApplyingRefreshesEveryCopiedColour)
{
    EditorRig rig;
    auto& e = *rig.editor;
    e.filesPanel = std::make_unique<LectomatEditor::FilesPanel>();

    // Light comes first because the rig starts dark: both passes then change the palette, and the
    // loop ends in dark.
    for (const int theme : {1, 0})
    {
        SCOPED_TRACE (theme);
        e.theme = theme;
        // Any non-empty text will do. It has to be emptied by applyTheme, or the next verdict
        // paint would take the advice list as up to date and keep its old colours.
        e.adviceSignature = "something";
        e.applyTheme();
        EXPECT_EQ (paletteIsDark, theme == 0);

        for (auto* b : {&e.clearButton, &e.exportButton, &e.allFilesButton, &e.previousButton, &e.nextButton,
                        &e.sizeButton, &e.filesPanel->copyReportButton, &e.filesPanel->saveReportButton,
                        &e.filesPanel->addFilesButton, &e.filesPanel->clearFilesButton})
            EXPECT_EQ (arcOf (*b), palette.textPrimary) << b->getName();

        for (auto* b : {&e.lastExportButton, &e.playbackButton, &e.filesButton})
            EXPECT_EQ (arcOf (*b), palette.accent) << b->getName();

        // Stored as a 64-bit integer holding the ARGB value.
        const auto stored = e.clearButton.getProperties()[tal::properties::talArcColour];
        EXPECT_TRUE (stored.isInt64());
        EXPECT_EQ ((juce::int64) stored, (juce::int64) palette.textPrimary.getARGB());

        EXPECT_EQ (e.infoStrip.accentColour, palette.textPrimary);
        EXPECT_EQ (e.infoStrip.dimColour, palette.textSecondary);
        EXPECT_EQ (e.infoStrip.ruleColour.getARGB(), 0u);
        EXPECT_EQ (e.infoStrip.textColour, palette.textSecondary);
        EXPECT_FALSE (e.infoStrip.showInfoGlyph);

        // The cast picks the overload of withAlpha that takes 0 to 255, where 0x80 is about half
        // opacity; the float overload expects 0 to 1.
        const auto thumb = palette.textSecondary.withAlpha ((juce::uint8) 0x80);
        EXPECT_EQ (e.adviceViewport.getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId), thumb);
        EXPECT_EQ (e.filesPanel->viewport.getVerticalScrollBar().findColour (juce::ScrollBar::thumbColourId), thumb);
        EXPECT_TRUE (e.adviceSignature.isEmpty());
    }
}

TEST (Theme, TheDesktopSettingMattersOnlyToTheAutoTheme)
{
    EditorRig rig;
    auto& e = *rig.editor;

    e.theme = 1;
    // A dark palette contradicts the light theme, so finding it still dark shows that nothing was
    // applied.
    setPalette (true);
    e.darkModeSettingChanged();
    EXPECT_TRUE (paletteIsDark);

    e.theme = 2;
    // Starting from the opposite of the desktop's setting keeps the check from holding by chance
    // on either kind of machine.
    setPalette (! juce::Desktop::getInstance().isDarkModeActive());
    e.darkModeSettingChanged();
    EXPECT_EQ (paletteIsDark, juce::Desktop::getInstance().isDarkModeActive());
}

TEST (Theme, TheAppearanceMenuTicksTheThemeAndSavesAChoice)
{
    EditorRig rig;
    auto& e = *rig.editor;
    tal::setWindowSettingText ("Lectomat", "theme", "dark");

    for (const int theme : {0, 1, 2})
    {
        e.theme = theme;
        const auto entries = entriesOf (makeAppearanceMenu (e));
        ASSERT_EQ (entries.size(), 4u);
        EXPECT_TRUE (entries[0].header);
        EXPECT_EQ (entries[0].text, "Appearance");
        const char* names[] = {"Dark", "Light", "System"};

        for (int i = 0; i < 3; ++i)
        {
            // Entry 0 is the header, so theme i sits at entry i + 1; Light, theme 1, is entry 2.
            const auto& entry = entries[(size_t) i + 1];
            EXPECT_EQ (entry.text, names[i]);
            EXPECT_FALSE (entry.header);
            EXPECT_TRUE (entry.enabled);
            EXPECT_EQ (entry.ticked, i == theme);
        }
    }

    e.theme = 0;
    const auto entries = entriesOf (makeAppearanceMenu (e));
    entries[2].action();
    EXPECT_EQ (e.theme, 1);
    EXPECT_EQ (tal::getWindowSettingText ("Lectomat", "theme", {}), "light");

    // A choice that arrives after the editor has gone does nothing.
    const auto late = entriesOf (makeAppearanceMenu (e));
    // `late` keeps copies of the callbacks beyond the editor's life. The call to entry 1, Dark,
    // must therefore notice that the editor is gone; the unchanged counter and the stored "light"
    // show that it neither applied nor saved.
    rig.editor.reset();
    const auto generation = themeGeneration;
    late[1].action();
    EXPECT_EQ (themeGeneration, generation);
    EXPECT_EQ (tal::getWindowSettingText ("Lectomat", "theme", {}), "light");
    tal::setWindowSettingText ("Lectomat", "theme", "dark");
    currentTheme = 0;
}
