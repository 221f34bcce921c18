/*
 * Checks what the export panel says for a given measurement and an optional dropped file: the text
 * and status of its rows, its source note, its painted look and its click action. The row tests
 * describe a situation as a Shown value, which rowsOf copies into a new panel before asking for
 * the rows, with no painting involved. In the expected rows status 1 goes with a requirement that
 * is met, 2 with one that isn't, and 0 with a row that gives no verdict. The image tests set the
 * same three fields but then give the panel a size and paint it.
 */
#include <gtest/gtest.h>

#include "editor/ExportPanel.h"
#include "engine/TextHelpers.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/PanelTestSupport.h"

using Panel = LectomatEditor::ExportPanel;

namespace
{
// A finished measurement with fixed levels, ten minutes long unless told otherwise. A rate and
// channel count of 0 stand for nothing known, for which the rate, channel and length rows are
// expected to be empty. So is the length row for kind 1, even with 600 seconds.
MeasurementRecord measured (float rate, int channels, float seconds = 600.0f, int kind = 2)
{
    MeasurementRecord r;
    r.kind = kind;
    r.finished = true;
    r.seconds = seconds;
    r.rms = -20.0f;
    r.peak = -6.0f;
    r.noise = -65.0f;
    r.sampleRate = rate;
    r.channels = channels;
    return r;
}

// Leaving both bit rates at 0 means the rate is unknown: the expected text then has no kbps part,
// and an MP3 gets status 2 even with cbr set.
FileResult header (FileType type, float rate, int channels, int minKbps = 0, int maxKbps = 0, bool cbr = false)
{
    FileResult f;
    f.type = type;
    f.fileName = "Chapter 1";
    f.sampleRate = rate;
    f.channels = channels;
    f.minKbps = minKbps;
    f.maxKbps = maxKbps;
    f.cbr = cbr;
    return f;
}

// The cases fill this by position, so the order of the members matters. A case that gives only a
// record has no file and isn't standalone.
struct Shown
{
    MeasurementRecord record;
    std::optional<FileResult> file;
    bool standalone = false;
};

// A new panel for each call, so no case can see the state of the one before.
std::vector<Panel::ExportRow> rowsOf (const Shown& shown)
{
    Panel panel;
    panel.record = shown.record;
    panel.file = shown.file;
    panel.isStandalone = shown.standalone;
    return panel.makeRows();
}

// Turns the escaped bytes of an expected text into a std::string by way of fromUtf8, so that it
// can be compared with a row's detail.
std::string utf8 (const char* text) { return fromUtf8 (text).toStdString(); }
} // namespace

TEST (ExportPanel, FormatRow)
{
    struct Case
    {
        std::optional<FileResult> file;
        std::string detail;
        int status;
    };

    // The limit is inclusive: 192 kbps CBR passes and 191 fails. A variable 192 to 320 fails
    // although neither end is below 192. That literal is split after \x93 because a hex escape
    // takes in every hex digit that follows, and "320" would become part of it.
    const Case cases[] = {
        {std::nullopt, "Most DAWs export WAV; if yours can't make MP3s, convert the WAV with an MP3 encoder.", 0},
        {header (FileType::mp3, 44100.0f, 1, 192, 192, true),
         utf8 ("This file: MP3 \xc2\xb7 192 kbps CBR \xc2\xb7 44.1 kHz \xc2\xb7 mono."), 1},
        {header (FileType::mp3, 44100.0f, 1, 191, 191, true),
         utf8 ("This file: MP3 \xc2\xb7 191 kbps CBR \xc2\xb7 44.1 kHz \xc2\xb7 mono."), 2},
        {header (FileType::mp3, 44100.0f, 2, 192, 320, false),
         utf8 ("This file: MP3 \xc2\xb7 192\xe2\x80\x93"
               "320 kbps VBR \xc2\xb7 44.1 kHz \xc2\xb7 stereo."),
         2},
        {header (FileType::mp3, 44100.0f, 2, 0, 0, true), utf8 ("This file: MP3 \xc2\xb7 44.1 kHz \xc2\xb7 stereo."),
         2},
        {header (FileType::wav, 44100.0f, 1),
         utf8 ("This file: WAV \xc2\xb7 44.1 kHz \xc2\xb7 mono. Make the MP3 from it."), 2},
        {header (FileType::m4b, 44100.0f, 2),
         utf8 ("This file: M4B \xc2\xb7 44.1 kHz \xc2\xb7 stereo, a whole audiobook. ACX takes one MP3 per chapter; "
               "other stores take M4B."),
         0},
    };

    for (const auto& c : cases)
    {
        // The measurement stays at 44.1 kHz mono while some headers are stereo, so the expected
        // texts also show that this row describes the file and not the measurement.
        const auto rows = rowsOf ({measured (44100.0f, 1), c.file});
        // An assertion that stops the test, since the lines below index into the rows.
        ASSERT_EQ (rows.size(), 7u);
        EXPECT_EQ (rows[0].requirement, "MP3, 192 kbps or higher, at a constant bit rate (CBR), not variable (VBR)");
        EXPECT_EQ (rows[0].detail.toStdString(), c.detail);
        EXPECT_EQ (rows[0].status, c.status) << c.detail;
    }
}

TEST (ExportPanel, RateChannelsAndLengthRows)
{
    auto mono = measured (44100.0f, 1);
    auto sameStereo = measured (44100.0f, 2);
    // Still two channels, but marked as identical; the row must then say mono in a stereo channel
    // instead of stereo.
    sameStereo.sameChannels = true;

    struct Case
    {
        Shown shown;
        size_t row;
        const char* detail;
        int status;
    };

    // Several cases sit on an edge. 44099.5 Hz still counts as 44.1 kHz. 30 seconds shows as 1
    // minute, not 0, and 150 seconds as 2. 7200 seconds passes and 7201 fails, though both read
    // 120 minutes, so the verdict must come from the seconds and not from the rounded text. 36125
    // seconds is 10 x 3600 + 2 x 60 + 5, shown as 10:02:05.
    const Case cases[] = {
        {{measured (48000.0f, 2)}, 1, "This project runs at 48 kHz: choose 44.1 kHz when you export.", 2},
        {{measured (44099.5f, 2)}, 1, "This project runs at 44.1 kHz.", 1},
        {{measured (44100.0f, 2), header (FileType::wav, 44100.0f, 2)}, 1, "This file is 44.1 kHz.", 1},
        {{measured (22050.0f, 2), header (FileType::wav, 22050.0f, 2)},
         1,
         "This file is 22 kHz: choose 44.1 kHz when you export.",
         2},
        {{measured (0.0f, 0)}, 1, "", 0},
        {{mono}, 2, "This chapter is mono.", 1},
        {{sameStereo},
         2,
         "This chapter is mono in a stereo channel (left and right are identical). Export mono or stereo, as long as "
         "every chapter matches.",
         1},
        {{measured (44100.0f, 2)}, 2, "This chapter is stereo: export every chapter as stereo.", 1},
        {{measured (0.0f, 0)}, 2, "", 0},
        {{measured (44100.0f, 1, 30.0f)}, 3, "This export is 1 minute.", 1},
        {{measured (44100.0f, 1, 150.0f)}, 3, "This export is 2 minutes.", 1},
        {{measured (44100.0f, 1, 7200.0f), header (FileType::wav, 44100.0f, 1)}, 3, "This file is 120 minutes.", 1},
        {{measured (44100.0f, 1, 7201.0f)}, 3, "This export is 120 minutes. Split it into two files.", 2},
        {{measured (44100.0f, 2, 36125.0f), header (FileType::m4b, 44100.0f, 2)},
         3,
         "This book is 10:02:05 long. The limit is for each chapter file, so it doesn't apply to a whole book.",
         0},
        {{measured (44100.0f, 1, 600.0f, 1)}, 3, "", 0},
        {{measured (0.0f, 0)}, 3, "", 0},
        {{measured (0.0f, 0)}, 4, "Measured on every export: see ROOM TONE in the window.", 0},
        {{measured (0.0f, 0)}, 5, "", 0},
        {{measured (0.0f, 0)}, 6, "", 0},
    };

    for (const auto& c : cases)
    {
        const auto rows = rowsOf (c.shown);
        EXPECT_EQ (rows[c.row].detail, c.detail) << c.row;
        EXPECT_EQ (rows[c.row].status, c.status) << c.detail;
    }
}

TEST (ExportPanel, SourceNote)
{
    Panel panel;
    panel.isStandalone = true;
    EXPECT_EQ (panel.sourceNote(), "From ACX's audio submission requirements (updated April 2026). Drop a finished "
                                   "file on the window to check it against these.");
    panel.isStandalone = false;
    EXPECT_EQ (panel.sourceNote(), "From ACX's audio submission requirements (April 2026). The plugin hears your "
                                   "project, not the file your DAW writes: drop the finished file on the window to "
                                   "check its format.");
    // isStandalone is still false here: once there is a file, its note replaces the plugin's.
    panel.file = header (FileType::wav, 44100.0f, 1);
    EXPECT_EQ (panel.sourceNote(),
               "From ACX's audio submission requirements (updated April 2026). Checked from the file itself.");
}

TEST (ExportPanel, ReferenceImages)
{
    struct Case
    {
        const char* name;
        Shown shown;
        int height;
    };

    const Case cases[] = {
        {"mp3_cbr_192", {measured (44100.0f, 1), header (FileType::mp3, 44100.0f, 1, 192, 192, true), true}, 800},
        {"wav", {measured (48000.0f, 2), header (FileType::wav, 48000.0f, 2), true}, 800},
        {"nothing_standalone", {MeasurementRecord(), std::nullopt, true}, 800},
        {"nothing_plugin", {MeasurementRecord(), std::nullopt, false}, 800},
        {"long_export_short_editor", {measured (44100.0f, 2, 9000.0f), std::nullopt, false}, 400},
    };

    for (const auto& theme : paneltest::themes)
        for (const auto& c : cases)
        {
            // Set before the panel exists, so that both its construction and its painting see this
            // theme.
            paneltest::useTheme (theme);
            Panel panel;
            panel.record = c.shown.record;
            panel.file = c.shown.file;
            panel.isStandalone = c.shown.standalone;
            // The image takes its size from these bounds at scale 1, so changing them makes the
            // references fail on size before a pixel is compared.
            panel.setBounds (0, 0, 950, c.height);
            // The theme is part of the name, giving one reference for each pair, such as
            // export_panel_wav_ followed by the theme's name.
            EXPECT_TRUE (editortest::matchesGolden (editortest::paintComponent (panel),
                                                    juce::String ("export_panel_") + c.name + "_" + theme.name));
        }
}

TEST (ExportPanel, AnyClickCallsItsAction)
{
    Panel panel;
    panel.setBounds (0, 0, 950, 800);
    int clicks = 0;
    // No action is set yet: this click must do nothing, and above all not call an empty function.
    // The two later clicks, near a corner and in the middle, make the expected count 2.
    panel.mouseUp (paneltest::mouseAt (panel, {10.0f, 10.0f}));
    panel.onClick = [&] { ++clicks; };
    panel.mouseUp (paneltest::mouseAt (panel, {10.0f, 10.0f}));
    panel.mouseUp (paneltest::mouseAt (panel, {475.0f, 400.0f}));
    EXPECT_EQ (clicks, 2);
}
