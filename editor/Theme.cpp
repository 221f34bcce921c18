/*
 * Keeps the stored theme choice, the shared theme state and an editor's colours in step. A choice
 * in the Appearance menu goes through saveTheme, which writes the setting, raises the shared
 * generation and has the editor apply the theme. applyTheme first switches the global palette,
 * then copies its colours into the child components that keep their own, and repaints last.
 */
#include "editor/Theme.h"

#include "editor/ChapterMap.h"
#include "editor/DrawingHelpers.h"
#include "editor/FilesPanel.h"
#include "editor/Palette.h"
#include "kit/ComponentProperties.h"
#include "kit/WindowSettings.h"

namespace
{
const juce::String productName = "Lectomat";
const juce::String themeKey = "theme";

// Inverse of loadTheme: 0 is "dark", 1 "light", 2 "auto"; any other number is stored as "dark".
juce::String storedThemeText (int theme)
{
    if (theme == 1)
        return "light";

    return theme == 2 ? "auto" : "dark";
}

void setArcColour (juce::Component& component, juce::Colour colour)
{
    tal::setColourProperty (component, tal::properties::talArcColour, colour);
}

// A function, not a constant, so each call reads the palette in force; alpha 0x80 is 128 of 255,
// about half opaque.
juce::Colour thumbColour() { return palette.textSecondary.withAlpha ((juce::uint8) 0x80); }
} // namespace

int loadTheme()
{
    const auto text = tal::getWindowSettingText (productName, themeKey, "dark");

    if (text == "light")
        return 1;

    // Unrecognised text falls back to 0, dark, just as a missing setting does.
    return text == "auto" ? 2 : 0;
}

void saveTheme (LectomatEditor& editor, int theme)
{
    tal::setWindowSettingText (productName, themeKey, storedThemeText (theme));
    currentTheme = theme;
    // Raised before this editor records it, so this editor counts as up to date while one holding
    // an earlier number can be told apart.
    ++themeGeneration;
    editor.theme = theme;
    editor.appliedThemeGeneration = themeGeneration;
    editor.applyTheme();
}

void repaintTree (juce::Component& component)
{
    component.repaint();

    for (auto* child : component.getChildren())
        repaintTree (*child);
}

void LectomatEditor::applyTheme()
{
    // Must come first: every colour below is read from the palette this sets.
    setPalette (isDarkTheme (theme));

    // The menus' section headers ("Appearance") are drawn by JUCE from this colour id; its
    // default is white, which vanishes on the light palette's white menus.
    look.setColour (juce::PopupMenu::headerTextColourId, palette.textPrimary);

    for (auto* button : {&clearButton, &exportButton, &allFilesButton, &previousButton, &nextButton, &sizeButton})
        setArcColour (*button, palette.textPrimary);

    for (auto* button : {&lastExportButton, &playbackButton, &filesButton})
        setArcColour (*button, palette.accent);

    if (filesPanel != nullptr)
        for (auto* button : {&filesPanel->copyReportButton, &filesPanel->saveReportButton, &filesPanel->addFilesButton,
                             &filesPanel->clearFilesButton})
            setArcColour (*button, palette.textPrimary);

    infoStrip.accentColour = palette.textPrimary;
    infoStrip.dimColour = palette.textSecondary;
    infoStrip.ruleColour = juce::Colour();
    infoStrip.textColour = palette.textSecondary;
    infoStrip.showInfoGlyph = false;
    infoStrip.repaint();

    adviceViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumbColour());

    if (filesPanel != nullptr)
        filesPanel->viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, thumbColour());

    // The advice list's texts carry their colours from layout: the next paint lays them out again.
    adviceSignature.clear();

    if (chapterMap != nullptr)
    {
        chapterMap->backdrop = palette.panelFill;
        // Called directly, since a theme change leaves the bounds as they are and JUCE would not
        // call it.
        chapterMap->resized();
    }

    repaintTree (*this);

    // Where the window is larger than the editor's shape, its bands show the palette too.
    if (auto* top = getTopLevelComponent(); top != this)
        top->repaint();
}

void LectomatEditor::darkModeSettingChanged()
{
    // Only theme 2 follows the system; Dark and Light stay as chosen.
    if (theme == 2)
        applyTheme();
}

juce::PopupMenu makeAppearanceMenu (LectomatEditor& editor)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Appearance");
    // The menu is shown asynchronously, so the editor may be deleted before a choice arrives; the
    // callback then finds null and saves nothing.
    const juce::Component::SafePointer<LectomatEditor> safeEditor (&editor);
    const char* names[] = {"Dark", "Light", "System"};

    // The index is also the theme number, so the order of names must match storedThemeText:
    // "System" is 2, stored as "auto".
    for (int index = 0; index < 3; ++index)
        menu.addItem (names[index], true, editor.theme == index,
                      [safeEditor, index]
                      {
                          if (auto* e = safeEditor.getComponent())
                              saveTheme (*e, index);
                      });

    return menu;
}

void LectomatEditor::showAppearanceMenu()
{
    // JUCE 7 draws a menu with the default look unless it is given one.
    auto menu = makeAppearanceMenu (*this);
    menu.setLookAndFeel (&look);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&viewButton).withMinimumWidth (150));
}
