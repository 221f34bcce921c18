#pragma once

#include "editor/LectomatEditor.h"

/** The Appearance menu of an editor: a header and "Dark", "Light", "System", the editor's
    theme ticked; a choice saves the theme for every editor while the editor exists.
    [message thread] */
juce::PopupMenu makeAppearanceMenu (LectomatEditor& editor);

/** Repaints a component's whole bounds, then each child's in turn, parents first.
    [message thread] */
void repaintTree (juce::Component& component);
