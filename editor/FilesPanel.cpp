/*
 * Draws the whole batch as a table in a centred box, and turns clicks and buttons into callbacks
 * or report text. A snapshot comes in through summariseFiles, which replaces the stored summary
 * and sizes the row list; painting, the counts line and the report then read that summary and not
 * the batch. Closing, opening a row, adding and clearing leave through callbacks that
 * showFilesPanel, at the end, connects to the editor that owns the panel. The panel needs its
 * bounds before a snapshot's rows can be sized, because their size comes from the viewport.
 */
#include "editor/FilesPanel.h"

#include "editor/DrawingHelpers.h"
#include "editor/Palette.h"
#include "engine/Report.h"
#include "kit/ComponentProperties.h"
#include "kit/HouseFonts.h"

namespace
{
// The box keeps 28 px free at each side and 24 px above and below: 860 - 56 is contentWidth, and
// 640 - 48 is the content height of 592 used in resized. Change these together.
constexpr float boxWidth = 860.0f, boxHeight = 640.0f;
constexpr int contentWidth = 804;
constexpr int rowHeight = 34;
constexpr int messageMs = 1500;

// An entry's state as the batch keeps it; 0 is waiting.
constexpr int32_t stateChecking = 1, stateDone = 2, stateUnreadable = 3;

// A check that doesn't apply neither fails nor passes, so "! passes" is not the same as fails: it
// is also true for a check that judged nothing. paintDoneRow depends on the difference.
bool fails (const AdviceResult::Check& check) { return check.applies && ! check.passes; }

bool passes (const AdviceResult::Check& check) { return check.applies && check.passes; }

juce::String nameOf (const Lectomat::FileBatch::Entry& entry) { return printableName (fileNameOfPath (entry.file)); }

// "10 files  ·  1 pass  ·  9 checking", or the invitation to add files.
juce::String countsLine (const FilesSummary& s)
{
    if (s.entries.empty())
        return "No files yet: drag WAV, MP3 or M4B files onto the window, or click Add files.";

    // Each entry takes exactly one branch below, so the four counts add up to the number of files.
    // An entry that is still waiting falls into the last branch and counts as checking.
    int pass = 0, fix = 0, checking = 0, unreadable = 0;

    for (size_t i = 0; i < s.entries.size(); ++i)
    {
        const auto state = s.entries[i].state;

        // adviceByEntry runs parallel to entries, so one index serves both. A finished file with
        // even one failed check counts under "to fix".
        if (state == stateDone)
            ++(s.adviceByEntry[i].countFailed() == 0 ? pass : fix);
        else if (state == stateUnreadable)
            ++unreadable;
        else
            ++checking;
    }

    const auto n = (int) s.entries.size();
    juce::StringArray parts {juce::String (n) + (n == 1 ? " file" : " files")};

    // Counts of zero are left out: three files, two passing and one waiting, give "3 files", "2
    // pass" and "1 checking".
    if (pass > 0)
        parts.add (juce::String (pass) + " pass");
    if (fix > 0)
        parts.add (juce::String (fix) + " to fix");
    if (checking > 0)
        parts.add (juce::String (checking) + " checking");
    if (unreadable > 0)
        parts.add (juce::String (unreadable) + " unreadable");

    return parts.joinIntoString (LectomatEditor::separator);
}

void paintSameness (juce::Graphics& g, const FilesSummary& s, juce::Rectangle<float> area)
{
    int odd = 0, done = 0;

    for (const auto& note : s.mismatchByEntry)
        odd += note.isNotEmpty() ? 1 : 0;

    for (const auto& entry : s.entries)
        done += entry.state == stateDone ? 1 : 0;

    juce::String text;

    // A mismatch is reported at once, even while other files are still being checked. Without one,
    // the claim that all are the same needs two finished files, since a single file has nothing to
    // be compared with. Until then the text stays empty and nothing is drawn.
    if (odd > 0)
    {
        g.setColour (palette.warnText);
        text << odd << (odd == 1 ? " file is" : " files are") << " made differently from the rest (most are "
             << joinWithDots (s.commonSignature) << "). Every file should be the same: marked below.";
    }
    else if (done >= 2)
    {
        g.setColour (palette.textSecondary);
        text << "Every file is made the same way: " << joinWithDots (s.commonSignature) << ".";
    }

    g.setFont (tal::houseFont (13.44f, tal::Regular));
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

// The Length column to the end of the Format column, for texts that replace the figures.
juce::Rectangle<float> figuresSpan (const std::vector<LectomatEditor::FilesPanel::Column>& columns)
{
    // 1 and 5 are the places of Length and Format in the list layoutColumns returns, so reordering
    // the columns there means changing these too. Either can have no width in a narrow row.
    const auto& a = columns[1].area;
    const auto& b = columns[5].area;

    if (a.isEmpty())
        return b;

    if (b.isEmpty())
        return a;

    return a.getUnion (b);
}

// Fills columns 1 to 6 of a finished row. Rows::paint has already drawn the disc and the name in
// column 0, and calls this only for stateDone, as the other states show a text in place of the
// figures.
void paintDoneRow (juce::Graphics& g, const FilesSummary& s, size_t i,
                   const std::vector<LectomatEditor::FilesPanel::Column>& columns)
{
    const auto& advice = s.adviceByEntry[i];
    const auto& result = s.entries[i].result;
    const auto& r = result.record;
    const auto& mismatch = s.mismatchByEntry[i];

    const auto value = [&] (int column, const juce::String& text, bool failing)
    {
        g.setColour (failing ? palette.failRed : palette.textPrimary);
        g.drawText (text, columns[(size_t) column].area, juce::Justification::centredRight, false);
    };

    // Level, peak and noise are red unless their check passes, so a silent file, which no
    // check judges, shows them red; the length is red only when its check fails.
    g.setFont (tal::houseFont (14.0f, tal::Regular));
    value (1, formatDuration (r.seconds), fails (advice.length));
    value (2, formatSignedValue (r.rms), ! passes (advice.level));
    value (3, formatSignedValue (r.peak), ! passes (advice.peaks));
    value (4, r.noiseGated ? juce::String ("silent") : formatSignedValue (r.noise), ! passes (advice.noise));

    // Failed MP3 settings outrank a mismatch for the colour, but the sign in front of the format
    // depends on the mismatch alone. A file with both is therefore red and still marked as
    // different.
    g.setColour (fails (advice.mp3Settings) ? palette.failRed
                                            : (mismatch.isNotEmpty() ? palette.warnText : palette.textSecondary));
    const auto format = (mismatch.isNotEmpty() ? juce::String::charToString (0x2260) + " " : juce::String())
                        + describeFormat (result);
    g.drawText (format, columns[5].area, juce::Justification::centredLeft, true);

    const auto failed = advice.countFailed();
    g.setFont (tal::houseFont (14.0f, tal::SemiBold));
    g.setColour (failed > 0 ? palette.failRed : palette.passGreen);
    g.drawText (failed > 0 ? juce::String (failed) + " TO FIX" : juce::String ("PASS"), columns[6].area,
                juce::Justification::centredRight, false);
}
} // namespace

//==============================================================================
LectomatEditor::FilesPanel::Rows::~Rows() = default;

int LectomatEditor::FilesPanel::Rows::rowAt (float y) const
{
    // The cast drops the fraction, so y 33.9 is row 0 and y 34 is row 1. It cuts towards zero, so
    // y -5 would also give row 0, which is why a negative y needs its own test below.
    const auto row = (int) (y / (float) rowHeight);

    // The list is stretched to fill the viewport, so the empty space below the last file arrives
    // here as a row number past the end.
    if (y < 0.0f || owner == nullptr || row >= (int) owner->summary.entries.size())
        return -1;

    return row;
}

void LectomatEditor::FilesPanel::Rows::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.position.y);

    // Repaints only when the pointer enters another row, not on every pixel it moves.
    if (row != hovered)
    {
        hovered = row;
        repaint();
    }
}

void LectomatEditor::FilesPanel::Rows::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();
}

void LectomatEditor::FilesPanel::Rows::mouseUp (const juce::MouseEvent& e)
{
    // The row is the one under the pointer at release, worked out afresh: pressing on one row and
    // letting go on another opens the second.
    const auto row = rowAt (e.position.y);

    if (row >= 0 && owner != nullptr && owner->onRowClicked)
        owner->onRowClicked (row);
}

void LectomatEditor::FilesPanel::Rows::paint (juce::Graphics& g)
{
    if (owner == nullptr)
        return;

    const auto& s = owner->summary;
    const auto w = (float) getWidth();
    const auto clip = g.getClipBounds();

    for (size_t i = 0; i < s.entries.size(); ++i)
    {
        const auto y = (float) (rowHeight * (int) i);

        // Rows outside the area being redrawn are skipped before any layout or text work. The
        // viewport is 474 px high, so however long the batch, at most 15 rows, counting partly
        // visible ones, can be in view.
        if (! clip.intersects (juce::Rectangle<int> (0, (int) y, getWidth(), rowHeight)))
            continue;

        const auto& entry = s.entries[i];

        // The selected colour wins when the pointer is also on that row. The fill is 30 px of the
        // 34, which leaves 2 px above and below so that neighbouring fills don't touch.
        if ((int) i == s.selectedIndex || (int) i == hovered)
        {
            g.setColour ((int) i == s.selectedIndex ? palette.selectedFill : palette.cardFill);
            g.fillRoundedRectangle (0.0f, y + 2.0f, w, 30.0f, 4.0f);
        }

        const auto columns = layoutColumns ({0.0f, y, w, (float) rowHeight});
        // 6 + 22 + 6 makes the row's 34 px, so the disc is centred in height, and it ends at x 28,
        // clear of the first column at 34.
        const juce::Rectangle<float> disc (6.0f, y + 6.0f, 22.0f, 22.0f);

        if (entry.state == stateDone && s.adviceByEntry[i].countFailed() == 0)
            drawMarkDisc (g, disc, checkMark, palette.passGreen, palette.passInk);
        else if (entry.state == stateDone)
            drawMarkDisc (g, disc, crossMark, palette.failRed, palette.failInk);
        else if (entry.state == stateUnreadable)
            drawMarkDisc (g, disc, crossMark, palette.textMuted, palette.windowBackground);
        else
            drawMarkDisc (g, disc, dashMark, palette.neutralFill, palette.textMuted);

        g.setFont (tal::houseFont (14.56f, tal::SemiBold));
        g.setColour (palette.textPrimary);
        g.drawText (nameOf (entry), columns[0].area, juce::Justification::centredLeft, true);

        if (entry.state == stateDone)
        {
            paintDoneRow (g, s, i, columns);
            continue;
        }

        g.setFont (tal::houseFont (14.0f, tal::Regular));

        if (entry.state == stateUnreadable)
        {
            g.setColour (palette.textSecondary);
            g.drawText (entry.result.error, figuresSpan (columns), juce::Justification::centredLeft, true);
            continue;
        }

        g.setColour (palette.warnText);
        // Progress is a fraction here: 0.42 reads "Checking 42%". The finished and unreadable
        // states have left the loop body by now, so what remains is checking or waiting.
        const auto text = entry.state == stateChecking
                              ? "Checking " + juce::String (juce::roundToInt (entry.progress * 100.0f)) + "%"
                              : juce::String ("Waiting");
        g.drawText (text, figuresSpan (columns), juce::Justification::centredLeft, true);
    }
}

//==============================================================================
LectomatEditor::FilesPanel::FilesPanel()
{
    // The false tells the viewport not to delete the list, which is a member of this panel.
    viewport.setViewedComponent (&rows, false);
    rows.owner = this;
    rows.hovered = -1;

    for (auto* button : {&copyReportButton, &saveReportButton, &addFilesButton, &clearFilesButton})
    {
        button->getProperties().set (tal::properties::voiceStyle, "listen");
        tal::setColourProperty (*button, tal::properties::talArcColour, palette.textPrimary);
        addAndMakeVisible (button);
    }

    // The callbacks are still empty while the constructor runs, so these lambdas look them up at
    // the click. Calling an empty std::function would throw, hence the test.
    addFilesButton.onClick = [this]
    {
        if (onAddFiles)
            onAddFiles();
    };
    copyReportButton.onClick = [this] { copyReport(); };
    clearFilesButton.onClick = [this]
    {
        if (onClear)
            onClear();
    };
    saveReportButton.onClick = [this] { saveReport(); };

    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                               palette.textSecondary.withAlpha ((juce::uint8) 0x80));
    addAndMakeVisible (viewport);
}

LectomatEditor::FilesPanel::~FilesPanel() = default;

juce::Rectangle<float> LectomatEditor::FilesPanel::boxArea() const
{
    // In a 1000 by 700 window the box starts at 70, 30. In a window smaller than the box the start
    // turns negative and both sides are cut equally. An odd size gives half pixels, which resized
    // rounds for the child components.
    return {((float) getWidth() - boxWidth) / 2.0f, ((float) getHeight() - boxHeight) / 2.0f, boxWidth, boxHeight};
}

std::vector<LectomatEditor::FilesPanel::Column> LectomatEditor::FilesPanel::layoutColumns (juce::Rectangle<float> row)
{
    struct Spec
    {
        const char* name;
        float width;
        bool right;
    };

    const auto w = row.getWidth();
    // The six fixed columns take 516 px and the six 12-px gaps 72, together the 588 here; File
    // gets what is left. In a row of 794 px File is 160 wide, and the columns run from x 34 to
    // 782, leaving a 12-px margin at the right.
    const Spec specs[] = {{"File", std::max (0.0f, w - 34.0f - 12.0f - 588.0f), false},
                          {"Length", 50.0f, true},
                          {"Level", 54.0f, true},
                          {"Peak", 54.0f, true},
                          {"Noise", 54.0f, true},
                          {"Format", 230.0f, false},
                          {"", 74.0f, true}};

    auto x = row.getX() + std::min (34.0f, w);
    auto remaining = w - std::min (34.0f, w);
    remaining -= std::min (12.0f, remaining);

    std::vector<Column> columns;

    for (const auto& spec : specs)
    {
        // Short of room, the columns are served from left to right. At 300 px File gets 0, Length,
        // Level and Peak their full widths, Noise the last 48, and Format and the verdict 0. All
        // seven are returned even so, because the painting code reaches them by fixed index.
        const auto cw = std::min (spec.width, remaining);
        columns.push_back ({spec.name, {x, row.getY(), cw, row.getHeight()}, spec.right});
        remaining -= cw;
        const auto gap = std::min (12.0f, remaining);
        x += cw + gap;
        remaining -= gap;
    }

    return columns;
}

void LectomatEditor::FilesPanel::mouseUp (const juce::MouseEvent& e)
{
    const auto box = boxArea();
    const auto p = e.position;
    // Clicks on the buttons and rows go to those child components, so what arrives here is the
    // box's own background, which is ignored, or the dimmed surround, which closes the panel.
    const auto inside = p.x >= box.getX() && p.x < box.getRight() && p.y >= box.getY() && p.y < box.getBottom();

    if (! inside && onClose)
        onClose();
}

void LectomatEditor::FilesPanel::paint (juce::Graphics& g)
{
    g.fillAll (palette.scrim);

    const auto box = boxArea();
    g.setColour (palette.panelFill);
    g.fillRoundedRectangle (box, 8.0f);
    g.setColour (palette.border);
    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, boxWidth - 1.0f, boxHeight - 1.0f, 8.0f, 1.0f);

    const auto x0 = box.getX() + 28.0f, y0 = box.getY() + 24.0f;
    const auto width = (float) contentWidth;

    const auto title = tal::displayFont (15.0f).withExtraKerningFactor (0.12f);
    g.setFont (title);
    g.setColour (palette.textPrimary);
    g.drawText ("ALL", juce::Rectangle<float> (x0, y0, width, 30.0f), juce::Justification::centredLeft, false);
    // Limited to the content width, so that the rectangle for the second word can shrink to
    // nothing but never gets a negative width.
    const auto shift = std::min (width, textWidth (title, "ALL") + 10.0f);
    g.setColour (palette.textSecondary);
    g.drawText ("FILES", juce::Rectangle<float> (x0 + shift, y0, width - shift, 30.0f),
                juce::Justification::centredLeft, false);

    g.setFont (tal::houseFont (14.56f, tal::SemiBold));
    g.setColour (palette.textPrimary);
    g.drawText (countsLine (summary), juce::Rectangle<float> (x0, y0 + 36.0f, width, 18.0f),
                juce::Justification::centredLeft, true);

    paintSameness (g, summary, {x0, y0 + 54.0f, width, 20.0f});

    g.setFont (tal::houseFont (12.32f, tal::Medium));
    g.setColour (palette.textMuted);

    // The header goes through the same layoutColumns as the rows, so names, order and alignment
    // are set in one place.
    for (const auto& column : layoutColumns ({x0, y0 + 78.0f, width, 20.0f}))
        g.drawText (column.name, column.area,
                    column.rightAligned ? juce::Justification::centredRight : juce::Justification::centredLeft, false);

    g.setFont (tal::houseFont (12.88f, tal::Regular));
    g.drawText ("Click a file to open it. The list isn't saved: drop the files in again next time.",
                juce::Rectangle<float> (x0, y0 + 572.0f, width, 20.0f), juce::Justification::bottomLeft, false);
}

void LectomatEditor::FilesPanel::resized()
{
    const auto box = boxArea();
    auto content = juce::Rectangle<int> (juce::roundToInt (box.getX() + 28.0f), juce::roundToInt (box.getY() + 24.0f),
                                         contentWidth, 592);

    auto top = content.removeFromTop (30);
    // Buttons are taken from the right end of the title row, so the first one placed stands
    // rightmost. With their 8-px gaps the four use 406 px, which leaves 398 for the title that
    // paint draws in the same row.
    const auto place = [&top] (juce::TextButton& button, int w)
    {
        button.setBounds (top.removeFromRight (w).withSizeKeepingCentre (w, 26));
        top.removeFromRight (8);
    };
    place (clearFilesButton, 62);
    place (addFilesButton, 96);
    place (copyReportButton, 104);
    place (saveReportButton, 112);

    // These 62 px hold the counts, the sameness line and the column names, which paint places by
    // its own offsets. 30 + 62 + 474 is 566, so 26 px stay free at the bottom for the closing
    // hint.
    content.removeFromTop (62);
    viewport.setBounds (content.removeFromTop (474));

    // The row list takes its size from the viewport, so it is measured again with the entries
    // already held.
    summariseFiles (summary.entries, summary.selectedIndex);
}

void LectomatEditor::FilesPanel::summariseFiles (const std::vector<Lectomat::FileBatch::Entry>& snapshot, int selected)
{
    // The leading :: calls the free function; without it this method would call itself. When
    // resized calls, snapshot is summary.entries itself, so nothing after this assignment may read
    // snapshot.
    summary = ::summariseFiles (snapshot, selected);

    // Three files need only 102 px, so the list is stretched to the viewport's 474; twenty need
    // 680 and scroll. The 10 px taken from the width keep the rows clear of the 8-px scroll bar.
    const auto rowsHeight = std::max (viewport.getHeight(), rowHeight * (int) summary.entries.size());
    rows.setSize (std::max (0, viewport.getWidth() - 10), rowsHeight);
    rows.repaint();
    repaint();
}

//==============================================================================
juce::String LectomatEditor::FilesPanel::buildReport() const
{
    return ::buildReport (summary, juce::Time::getCurrentTime());
}

void LectomatEditor::FilesPanel::showForAMoment (juce::TextButton& button, const juce::String& text,
                                                 const juce::String& usual)
{
    button.setButtonText (text);
    // The panel may be closed and its buttons deleted before the delay ends, so the timer holds a
    // pointer that turns null with the button.
    juce::Component::SafePointer<juce::TextButton> safe (&button);
    juce::Timer::callAfterDelay (messageMs,
                                 [safe, usual]
                                 {
                                     if (safe != nullptr)
                                         safe->setButtonText (usual);
                                 });
}

void LectomatEditor::FilesPanel::copyReport()
{
    juce::SystemClipboard::copyTextToClipboard (buildReport());
    // The last text has to match the one the button is created with, since it is what stays on the
    // button afterwards.
    showForAMoment (copyReportButton, "Copied", "Copy report");
}

juce::File LectomatEditor::FilesPanel::defaultReportFile()
{
    // Linux has no shell folder call: the Documents folder of the desktop's user folders,
    // or the home folder when there is none.
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return folder.getChildFile (defaultReportName (juce::Time::getCurrentTime()));
}

void LectomatEditor::FilesPanel::saveReport()
{
    // The chooser is a member because it must live on after this method returns, while its window
    // is open. Closing the panel destroys it too.
    saveChooser = std::make_unique<juce::FileChooser> ("Save the report", defaultReportFile(), "*.txt");

    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting;
    juce::Component::SafePointer<FilesPanel> safe (this);

    saveChooser->launchAsync (chooserFlags,
                              [safe] (const juce::FileChooser& chooser)
                              {
                                  // A cancelled chooser gives no results, and the panel may have
                                  // been closed in the meantime.
                                  if (safe == nullptr || chooser.getResults().isEmpty())
                                      return;

                                  const auto chosen = chooser.getResults().getFirst();

                                  if (chosen != juce::File())
                                      safe->saveReportTo (chosen);
                              });
}

void LectomatEditor::FilesPanel::saveReportTo (const juce::File& chosen)
{
    // The report is built now and not when the chooser opened, so it includes files that finished
    // while the user was picking a name.
    const auto saved = writeReportFile (reportFileFor (chosen), buildReport());
    showForAMoment (saveReportButton, saved ? "Saved" : "Couldn't save", "Save report...");
}

//==============================================================================
void LectomatEditor::showFilesPanel (bool show)
{
    // Hiding destroys the panel, and showing builds a new one, which replaces any that is open.
    // Nothing but the editor's own snapshot and selection carries over.
    if (! show)
    {
        filesPanel.reset();
        return;
    }

    auto panel = std::make_unique<FilesPanel>();
    filesPanel = std::move (panel);

    // The panel's actions delete the panel, so they run later, never inside its click.
    juce::Component::SafePointer<LectomatEditor> safe (this);
    filesPanel->onClose = [safe]
    {
        if (safe != nullptr)
            safe->postToEditor ([] (LectomatEditor& e) { e.showFilesPanel (false); });
    };
    filesPanel->onRowClicked = [safe] (int row)
    {
        if (safe != nullptr)
            safe->postToEditor (
                [row] (LectomatEditor& e)
                {
                    e.showFilesPanel (false);
                    e.selectFile (row);
                });
    };
    // This one is called directly: chooseFiles only opens a chooser and leaves the panel in place,
    // and filesAdded later hands the open panel the new snapshot.
    filesPanel->onAddFiles = [safe]
    {
        if (safe != nullptr)
            safe->chooseFiles();
    };
    filesPanel->onClear = [safe]
    {
        if (safe != nullptr)
            safe->postToEditor (
                [] (LectomatEditor& e)
                {
                    e.showFilesPanel (false);
                    // clearShown empties the batch only in the Files view; in the other views it
                    // would clear the processor's results and leave the listed files alone.
                    e.filesView = true;
                    e.clearShown();
                });
    };

    addAndMakeVisible (*filesPanel);
    // Setting the bounds runs resized, which gives the viewport its size, so the rows of the
    // snapshot below are measured against the real one.
    filesPanel->setBounds (getLocalBounds());
    filesPanel->summariseFiles (fileSnapshot, selectedFile);
}
