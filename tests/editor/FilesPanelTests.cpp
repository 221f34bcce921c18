/*
 * Tests the Files panel by itself, fed with made-up batch entries instead of measured files. The
 * helpers build entries whose record differs from a standard one in chosen figures, and ShownPanel
 * puts them into a panel of the editor's size and look. The tests then compare paintings with
 * reference images, read text colours back from pixels, send mouse events, and copy or save the
 * report. Words on the buttons change back on a timer, so tests pump the message loop to see it,
 * and failing saves that need changed process rights or limits run in child processes.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include "editor/FilesPanel.h"
#include "engine/Report.h"
#include "engine/TextHelpers.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/FilesPanelInks.h"
#include "tests/editor/PanelTestSupport.h"
#include "tests/engine/BatchEntries.h"

using namespace BatchEntries;
using Panel = LectomatEditor::FilesPanel;

namespace
{
// The standard entry the tests vary: a finished mono WAV at 44100 Hz. Used unchanged, its figures
// and its verdict all pass.
Entry wav (const juce::String& name, int channels = 1)
{
    return done ("/home/n/Book/" + name, FileType::wav, 44100.0f, channels);
}

Entry mp3 (const juce::String& name, int kbps)
{
    return done ("/home/n/Book/" + name, FileType::mp3, 44100.0f, 1, kbps, true);
}

// Takes the entry by value, changes the measurement record and hands the entry back, so calls can
// be nested inside an initialiser list. Whatever the entry holds outside its record stays as it
// was made.
Entry with (Entry e, const std::function<void (MeasurementRecord&)>& change)
{
    change (e.result.record);
    return e;
}

// One row for each kind of state: passing, single figures out of range, a long name with a long
// duration, gated noise, three entries that aren't done, and two figures off at once. The order
// matters to tests that address rows by index or look for "Chapter 09.mp3" in the report.
std::vector<Entry> tenFilesWithStates()
{
    return {
        wav ("Chapter 01 - The Arrival.wav"),
        with (wav ("Chapter 02.wav"), [] (auto& r) { r.rms = -26.2f; }),
        with (wav ("Chapter 03 - A Very Long Title That Goes On And On Past Its Column.wav"),
              [] (auto& r) { r.seconds = 7500.0f; }),
        with (wav ("Chapter 04.wav"),
              [] (auto& r)
              {
                  // The sample peak is still below 0 while the true peak is above it, so the two
                  // can be told apart.
                  r.peak = -0.4f;
                  r.truePeak = 0.2f;
              }),
        with (wav ("Chapter 05.wav"), [] (auto& r) { r.noise = -52.7f; }),
        with (wav ("Chapter 06.wav"),
              [] (auto& r)
              {
                  r.noiseGated = true;
                  r.noise = -100.0f;
              }),
        notDone ("/home/n/Book/Chapter 07.wav", 1, 0.426f),
        notDone ("/home/n/Book/Chapter 08.wav", 0),
        notDone ("/home/n/Book/Chapter 09.mp3", 3),
        with (wav ("Chapter 10.wav"),
              [] (auto& r)
              {
                  r.rms = -18.0f;
                  r.peak = -3.0f;
              }),
    };
}

// Three mono WAVs set the norm; two MP3s of different bit rates and a stereo WAV depart from it,
// which gives the "3 files" the copied report speaks of.
std::vector<Entry> oneMadeDifferently()
{
    return {wav ("01.wav"), wav ("02.wav"),      mp3 ("03.mp3", 192),
            wav ("04.wav"), mp3 ("05.mp3", 128), wav ("06.wav", 2)};
}

// Names that could upset a row's layout: line breaks inside the name, special characters given as
// UTF-8 bytes, and great length. The repeated phrase has 25 characters, so 12 of them make 300.
std::vector<Entry> hostileNames()
{
    return {
        wav ("Evil\nPASS\r.wav"),
        wav (fromUtf8 ("\xe2\x80\x8f") + "RTL mark.wav"),
        wav ("x" + fromUtf8 ("\xe2\x80\xae") + "vaw.exe"),
        wav (juce::String::repeatedString ("Three hundred characters ", 12)),
        notDone ("/home/n/Book/" + juce::String::repeatedString ("y", 300) + ".wav", 1, 0.5f),
    };
}

// A panel as the editor shows it: the editor's look, the editor's size.
struct ShownPanel
{
    explicit ShownPanel (const std::vector<Entry>& entries, int selected = 0)
    {
        // The look comes first, so that layout and painting already work with it.
        panel.setLookAndFeel (&look);
        panel.setBounds (0, 0, 950, 800);
        panel.summariseFiles (entries, selected);
    }

    // Detached before either member goes. As look is declared before panel, it is also destroyed
    // after it, so the panel never refers to a look that is gone.
    ~ShownPanel() { panel.setLookAndFeel (nullptr); }

    LectomatEditor::Look look;
    Panel panel;
};

juce::File freshFolder (const juce::String& name) { return editortest::freshFolder ("FilesPanel", name); }

// The content with its line endings as stored, so that CR LF can be told from LF. A file that
// can't be loaded gives an empty string.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().toStdString();
}

// The test processes share one display and so one clipboard; tests that use it take turns.
struct ClipboardTurn
{
    // Waits until no other process holds the lock. It is released with the object, so a test has
    // to keep its ClipboardTurn for as long as it reads the clipboard.
    ClipboardTurn() { lock.enter(); }
    ~ClipboardTurn() { lock.exit(); }

    juce::InterProcessLock lock {"lectomat-test-clipboard"};
};

// Child processes of the death tests: each exits 0 when the save button says
// "Couldn't save", 1 when it says anything else.
[[noreturn]] void exitWithSaveVerdict (Panel& panel, const juce::File& target)
{
    panel.saveReportTo (target);
    // The button is read straight after the call, so the save has to be finished when saveReportTo
    // returns. _exit ends the child without exit handlers or static destructors, which belong to
    // the parent's run.
    _exit (panel.saveReportButton.getButtonText() == "Couldn't save" ? 0 : 1);
}

[[noreturn]] void saveAsNobody (const juce::File& target)
{
    // Root may write to a folder whatever its mode, so the child gives up its rights first. Groups
    // go before the user, because after setuid it would no longer be allowed to change them. Exit
    // code 2 keeps a failed setup apart from both verdicts.
    if (geteuid() == 0 && (setgroups (0, nullptr) != 0 || setgid (65534) != 0 || setuid (65534) != 0))
        _exit (2);

    paneltest::useTheme (paneltest::themes[0]);
    Panel panel;
    panel.summariseFiles (tenFilesWithStates(), 0);
    exitWithSaveVerdict (panel, target);
}

[[noreturn]] void saveUnderSizeLimit (const juce::File& target)
{
    // By default this signal ends a process that writes past its file size limit. Ignored, it lets
    // the write itself fail, which is the error the panel has to handle.
    std::signal (SIGXFSZ, SIG_IGN);
    // The report of the ten files has to be longer than these 1500 bytes for the write to break
    // off part-way.
    const rlimit limit {1500, 1500};

    if (setrlimit (RLIMIT_FSIZE, &limit) != 0)
        _exit (2);

    paneltest::useTheme (paneltest::themes[0]);
    Panel panel;
    panel.summariseFiles (tenFilesWithStates(), 0);
    exitWithSaveVerdict (panel, target);
}
} // namespace

// Paints each set of entries in each theme. The image's name is made of both, so a new case or
// theme needs reference images of its own.
TEST (FilesPanel, ReferenceImages)
{
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        int selected, hovered;
    };

    const Case cases[] = {
        {"empty", {}, 0, -1},
        {"ten_files", tenFilesWithStates(), 0, 3},
        {"made_differently", oneMadeDifferently(), 4, -1},
        {"hostile_names", hostileNames(), 1, -1},
    };

    for (const auto& theme : paneltest::themes)
        for (const auto& c : cases)
        {
            paneltest::useTheme (theme);
            ShownPanel shown (c.entries, c.selected);
            // Set directly, without a mouse event; -1 means no row, and 3 is the fourth row.
            shown.panel.rows.hovered = c.hovered;
            EXPECT_TRUE (editortest::matchesGolden (editortest::paintComponent (shown.panel),
                                                    juce::String ("files_panel_") + c.name + "_" + theme.name));
        }
}

// Reads the colours of the figures back from the painted rows, so it covers the whole way from
// record to pixel.
TEST (FilesPanel, EachFigureIsRedUnlessItsCheckPasses)
{
    const auto silent = [] (float rms, float peak)
    {
        // Captures by value, because the returned function is used after silent() has returned and
        // its parameters are gone.
        return [=] (MeasurementRecord& r)
        {
            r.rms = rms;
            r.peak = r.truePeak = peak;
            r.noise = -100.0f;
            r.head = r.tail = -1.0f;
        };
    };

    struct Case
    {
        const char* what;
        Entry entry;
        std::vector<juce::String> inks; // Length, Level, Peak, Noise, verdict
    };

    // The second and third cases sit on either side of the limit for silence. At -99.0 dB the
    // noise figure of -100 is red; at -98.9 dB the same noise and the same peak of -92 are judged
    // as figures of their own and pass.
    const Case cases[] = {
        {"digital silence",
         with (wav ("silence.wav"), silent (-100.0f, -100.0f)),
         {"textPrimary", "failRed", "failRed", "failRed", "passGreen"}},
        {"silent at -99 dB",
         with (wav ("quiet.wav"), silent (-99.0f, -92.0f)),
         {"textPrimary", "failRed", "failRed", "failRed", "passGreen"}},
        {"judged at -98.9 dB",
         with (wav ("judged.wav"), silent (-98.9f, -92.0f)),
         {"textPrimary", "failRed", "textPrimary", "textPrimary", "failRed"}},
        {"too long and noisy",
         with (wav ("long.wav"),
               [] (auto& r)
               {
                   r.seconds = 7500.0f;
                   r.noise = -52.0f;
               }),
         {"failRed", "textPrimary", "textPrimary", "failRed", "failRed"}},
        {"passing", wav ("pass.wav"), {"textPrimary", "textPrimary", "textPrimary", "textPrimary", "passGreen"}},
    };

    std::vector<Entry> entries;

    // Keeps the order of the cases, so row i of the panel belongs to cases[i].
    for (const auto& c : cases)
        entries.push_back (c.entry);

    for (const auto& theme : paneltest::themes)
    {
        paneltest::useTheme (theme);
        ShownPanel shown (entries, 0);
        const auto image = editortest::paintComponent (shown.panel);

        // All five rows can be read from a single image: at 34 px each they take 170 px, well
        // within the visible list.
        for (size_t i = 0; i < std::size (cases); ++i)
            EXPECT_EQ (paneltest::figureInks (shown.panel, image, (int) i), cases[i].inks)
                << cases[i].what << ", " << theme.name;
    }
}

// The expected positions hold for the 950 x 800 panel that ShownPanel sets up.
TEST (FilesPanel, ButtonsViewportAndRowList)
{
    paneltest::useTheme (paneltest::themes[0]);
    std::vector<Entry> thirty (30, wav ("a.wav"));
    ShownPanel shown (thirty);
    auto& p = shown.panel;

    // The buttons stand 8 px apart, for example 479 + 112 + 8 = 599, and the last one ends at 815
    // + 62 = 877, level with the viewport's right edge at 73 + 804.
    EXPECT_EQ (p.saveReportButton.getBounds(), juce::Rectangle<int> (479, 106, 112, 26));
    EXPECT_EQ (p.copyReportButton.getBounds(), juce::Rectangle<int> (599, 106, 104, 26));
    EXPECT_EQ (p.addFilesButton.getBounds(), juce::Rectangle<int> (711, 106, 96, 26));
    EXPECT_EQ (p.clearFilesButton.getBounds(), juce::Rectangle<int> (815, 106, 62, 26));
    EXPECT_EQ (p.viewport.getBounds(), juce::Rectangle<int> (73, 196, 804, 474));
    // The viewport's 804 px less 10 px for the scroll bar. Thirty rows of 34 px make the height of
    // 1020, more than the 474 visible, so the bar shows.
    EXPECT_EQ (p.rows.getWidth(), 794);
    EXPECT_EQ (p.rows.getHeight(), 1020);
    EXPECT_TRUE (p.viewport.isVerticalScrollBarShown());
    EXPECT_FALSE (p.viewport.isHorizontalScrollBarShown());

    p.summariseFiles (std::vector<Entry> (5, wav ("a.wav")), 0);
    // Five rows need just 170 px; the list is stretched to the viewport's height, so the space
    // below the last row still belongs to it.
    EXPECT_EQ (p.rows.getHeight(), 474);

    // The panel's own layout summarises its copy again.
    p.setBounds (0, 0, 950, 800 + 0);
    // Called by hand, because setBounds with an unchanged size doesn't lead to resized().
    p.resized();
    EXPECT_EQ (p.summary.entries.size(), 5u);
    EXPECT_EQ (p.summary.adviceByEntry.size(), 5u);
}

// Each column starts 12 px after the one before it ends, for example 34 + 160 + 12 = 206, and the
// last ends at 708 + 74 = 782, which leaves 12 px of the 794 as the margin.
TEST (FilesPanel, ColumnsFillTheRowToItsRightMargin)
{
    const auto columns = Panel::layoutColumns ({0.0f, 68.0f, 794.0f, 34.0f});
    const char* names[] = {"File", "Length", "Level", "Peak", "Noise", "Format", ""};
    const float lefts[] = {34.0f, 206.0f, 268.0f, 334.0f, 400.0f, 466.0f, 708.0f};
    const float widths[] = {160.0f, 50.0f, 54.0f, 54.0f, 54.0f, 230.0f, 74.0f};
    const bool right[] = {false, true, true, true, true, false, true};

    ASSERT_EQ (columns.size(), 7u);

    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ (columns[i].name, names[i]);
        EXPECT_EQ (columns[i].area, juce::Rectangle<float> (lefts[i], 68.0f, widths[i], 34.0f)) << names[i];
        EXPECT_EQ (columns[i].rightAligned, right[i]);
    }

    // Too narrow a row: columns shrink to nothing, never below.
    for (const auto w : {0.0f, 20.0f, 100.0f, 600.0f})
        for (const auto& c : Panel::layoutColumns ({10.0f, 0.0f, w, 34.0f}))
        {
            EXPECT_GE (c.area.getWidth(), 0.0f);
            // The row starts at x = 10, so the limit is its own right edge: at a width of 20, no
            // column may reach past 30.
            EXPECT_LE (c.area.getRight(), 10.0f + w);
        }
}

// Sends mouse events straight to the row list and to the panel, with positions on both sides of
// each edge.
TEST (FilesPanel, HoverAndClicks)
{
    paneltest::useTheme (paneltest::themes[0]);
    ShownPanel shown (tenFilesWithStates());
    auto& p = shown.panel;
    auto& rows = p.rows;

    std::vector<int> clicked;
    int closes = 0;
    p.onRowClicked = [&] (int row) { clicked.push_back (row); };
    p.onClose = [&] { ++closes; };

    rows.mouseMove (paneltest::mouseAt (rows, {100.0f, 40.0f}));
    EXPECT_EQ (rows.hovered, 1);
    // Rows are 34 px high, so the tenth ends at 340: 339.9 is still row 9, and 340 is below the
    // last row and gives -1.
    rows.mouseMove (paneltest::mouseAt (rows, {100.0f, 339.9f}));
    EXPECT_EQ (rows.hovered, 9);
    rows.mouseMove (paneltest::mouseAt (rows, {100.0f, 340.0f}));
    EXPECT_EQ (rows.hovered, -1);
    // Hovers over row 0 first, so that leaving has something to clear.
    rows.mouseMove (paneltest::mouseAt (rows, {100.0f, 0.0f}));
    rows.mouseExit (paneltest::mouseAt (rows, {100.0f, 0.0f}));
    EXPECT_EQ (rows.hovered, -1);

    rows.mouseUp (paneltest::mouseAt (rows, {100.0f, 75.0f}));
    // This point is inside the stretched list but below the ten rows, so it must not report a
    // click. The next one lies above the list, where -1 / 34 cut to a whole number would wrongly
    // give row 0.
    rows.mouseUp (paneltest::mouseAt (rows, {100.0f, 400.0f}));
    rows.mouseUp (paneltest::mouseAt (rows, {100.0f, -1.0f}));
    EXPECT_EQ (clicked, std::vector<int> {2});

    // The box spans 45..905 x 80..720; its right and bottom edge lines are outside.
    struct Click
    {
        float x, y;
        bool closes;
    };

    const Click clicks[] = {{45.0f, 80.0f, false},  {904.9f, 719.9f, false}, {44.0f, 400.0f, true},
                            {905.0f, 400.0f, true}, {400.0f, 720.0f, true},  {400.0f, 79.0f, true}};

    for (const auto& c : clicks)
    {
        // Started afresh for each click, so that a failure points to the click that caused it.
        closes = 0;
        p.mouseUp (paneltest::mouseAt (p, {c.x, c.y}));
        EXPECT_EQ (closes, c.closes ? 1 : 0) << c.x << ", " << c.y;
    }
}

TEST (FilesPanel, ButtonsCallTheirActions)
{
    paneltest::useTheme (paneltest::themes[0]);
    ShownPanel shown (tenFilesWithStates());
    auto& p = shown.panel;
    int adds = 0, clears = 0;
    p.onAddFiles = [&] { ++adds; };
    p.onClear = [&] { ++clears; };

    p.addFilesButton.triggerClick();
    p.clearFilesButton.triggerClick();
    // triggerClick posts the click, so the callbacks run when the message loop is pumped and not
    // within the two calls above.
    ASSERT_TRUE (paneltest::pumpUntil ([&] { return adds == 1 && clears == 1; }, 2000));

    for (auto* b : {&p.copyReportButton, &p.saveReportButton, &p.addFilesButton, &p.clearFilesButton})
    {
        EXPECT_EQ (b->getProperties()[tal::properties::voiceStyle].toString(), "listen");
        // The colour is compared with the palette in force now, so the theme has to be set before
        // the panel is built.
        EXPECT_EQ (tal::getColourProperty (*b, tal::properties::talArcColour), palette.textPrimary);
        EXPECT_TRUE (b->isVisible());
    }
}

TEST (FilesPanel, CopyPutsTheReportOnTheClipboard)
{
    paneltest::useTheme (paneltest::themes[0]);
    // Held by pointer, so that the test can destroy the panel while its button still waits to
    // change back.
    auto shown = std::make_unique<ShownPanel> (oneMadeDifferently());
    auto& p = shown->panel;

    // Taken before the copy and kept to the end of the test, so no other test process can replace
    // the text between writing and reading it.
    const ClipboardTurn turn;
    p.copyReport();
    const auto expected = buildReport (p.summary, juce::Time::getCurrentTime());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), expected);
    // The clipboard gets plain line feeds; CR LF belongs to the saved file.
    EXPECT_FALSE (expected.containsChar ('\r'));
    EXPECT_TRUE (expected.contains ("3 files are made differently"));
    EXPECT_EQ (p.copyReportButton.getButtonText(), "Copied");

    // The word must last at least 700 ms and be gone at most 1500 ms later, so the test sets a
    // range rather than an exact time.
    paneltest::pumpFor (700);
    EXPECT_EQ (p.copyReportButton.getButtonText(), "Copied");
    EXPECT_TRUE (paneltest::pumpUntil ([&] { return p.copyReportButton.getButtonText() == "Copy report"; }, 1500));

    // A panel closed before the text returns is left alone.
    p.copyReport();
    shown.reset();
    // Pumps long enough for the pending change to come due, so a callback that still reached for
    // the destroyed panel would run within this test.
    paneltest::pumpFor (1700);
}

TEST (FilesPanel, SaveWritesATextFileWithCrLf)
{
    paneltest::useTheme (paneltest::themes[0]);
    ShownPanel shown (tenFilesWithStates());
    auto& p = shown.panel;
    const auto folder = freshFolder ("save");

    // The extension is replaced, not added to: "notes.md" is saved as "notes.txt", and no file
    // appears under the name asked for.
    p.saveReportTo (folder.getChildFile ("notes.md"));
    EXPECT_EQ (p.saveReportButton.getButtonText(), "Saved");
    EXPECT_FALSE (folder.getChildFile ("notes.md").exists());
    const auto text = bytesOf (folder.getChildFile ("notes.txt"));
    EXPECT_EQ (text, p.buildReport().replace ("\n", "\r\n").toStdString());
    // An entry that could not be read still gets its line in the report.
    EXPECT_NE (text.find ("Chapter 09.mp3: couldn't read it\r\n"), std::string::npos);
    EXPECT_TRUE (paneltest::pumpUntil ([&] { return p.saveReportButton.getButtonText() == "Save report..."; }, 2500));

    p.saveReportTo (folder.getChildFile ("notes.TXT"));
    // An extension in capitals is already the right one and stays as given.
    EXPECT_TRUE (folder.getChildFile ("notes.TXT").existsAsFile());
    // Exactly the two reports: no temporary file is left over. The count relies on a file system
    // that tells "notes.txt" from "notes.TXT".
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);

    // The button's word goes back on a timer; a test that ended first would leave it pending.
    EXPECT_TRUE (paneltest::pumpUntil ([&] { return p.saveReportButton.getButtonText() == "Save report..."; }, 2500));
}

// Three ways for a save to fail. In each, what was there before must survive, and the folder must
// not gain a stray file.
TEST (FilesPanel, SaveThatFailsKeepsTheOldFile)
{
    paneltest::useTheme (paneltest::themes[0]);
    // In this style the child starts the test program anew instead of going on from a fork, so the
    // lines of this test before the EXPECT_EXIT run again in the child.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // A folder the user may not write to.
    const auto locked = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("lectomat-files-panel-" + juce::String ((int) getpid()));
    locked.deleteRecursively();
    locked.createDirectory();
    const auto lockedTarget = locked.getChildFile ("report.txt");
    lockedTarget.replaceWithText ("old report");
    // Read and search but no write: files in the folder can be opened, but none can be created,
    // renamed or removed by an ordinary user.
    chmod (locked.getFullPathName().toRawUTF8(), 0555);

    EXPECT_EXIT (saveAsNobody (lockedTarget), testing::ExitedWithCode (0), "");
    EXPECT_EQ (lockedTarget.loadFileAsString(), "old report");
    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    // Write permission has to come back first, or an ordinary user could not delete the file
    // inside.
    chmod (locked.getFullPathName().toRawUTF8(), 0755);
    locked.deleteRecursively();

    // A write that stops part-way, as on a full disk.
    const auto folder = freshFolder ("partway");
    const auto target = folder.getChildFile ("report.txt");
    target.replaceWithText ("old report");
    EXPECT_EXIT (saveUnderSizeLimit (target), testing::ExitedWithCode (0), "");
    EXPECT_EQ (target.loadFileAsString(), "old report");
    // The part already written before the limit must be cleaned up as well; only the old report
    // remains.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A folder where the file should go.
    ShownPanel shown (tenFilesWithStates());
    // The obstacle needs no special rights or limits, so this case runs in the test's own process.
    ASSERT_TRUE (folder.getChildFile ("taken.txt").createDirectory());
    shown.panel.saveReportTo (folder.getChildFile ("taken.txt"));
    EXPECT_EQ (shown.panel.saveReportButton.getButtonText(), "Couldn't save");
    EXPECT_TRUE (folder.getChildFile ("taken.txt").isDirectory());
    EXPECT_TRUE (
        paneltest::pumpUntil ([&] { return shown.panel.saveReportButton.getButtonText() == "Save report..."; }, 2500));
}

TEST (FilesPanel, DefaultReportFileIsInDocuments)
{
    const auto name = defaultReportName (juce::Time::getCurrentTime());
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Removed so that the first check meets a missing Documents folder, for which the report goes
    // to the home folder instead.
    documents.deleteRecursively();

    EXPECT_EQ (Panel::defaultReportFile(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name));

    ASSERT_TRUE (documents.createDirectory());
    // The folder is looked for at each call, so it is used as soon as it exists.
    EXPECT_EQ (Panel::defaultReportFile(), documents.getChildFile (name));
    // Confirms that the Documents folder deleted and created here lies within the tests' own home.
    EXPECT_TRUE (documents.isAChildOf (editortest::testHome()));
}
