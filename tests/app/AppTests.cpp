/*
 * Tests the standalone program from the parsing of its command line to a complete start and
 * shutdown, with real files, sockets and a window on the desktop. The link tests share one runtime
 * folder, set up before the first test runs, so each has to leave it in a state from which the
 * next can start. A helper plays the later launch and sends a command line to the listening link,
 * whose callback receives it in this process. The last test joins the parts and follows files from
 * the command line and from later launches into the editor's list and selection.
 */
#include <gtest/gtest.h>

#include "app/LectomatApp.h"
#include "app/platform/InstanceLink.h"
#include "editor/LectomatEditor.h"
#include "kit/WindowSettings.h"
#include "plugin/LectomatProcessor.h"
#include "plugin/LectomatWindow.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/StructureTestSupport.h"
#include "tests/app/LaterLaunch.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// A runtime folder of this test process, set before anything asks for it.
struct PrivateRuntime
{
    // The process ID in the name keeps test processes that run at the same time out of each
    // other's folders.
    PrivateRuntime()
        : folder (juce::File (LECTOMAT_TEST_SCRATCH_DIR).getChildFile ("app-run-" + juce::String ((int) getpid())))
    {
        // An earlier process with the same ID may have left a folder behind, so it is emptied
        // first. The mode is set explicitly because the one a new folder gets depends on the
        // umask.
        folder.deleteRecursively();
        folder.createDirectory();
        chmod (folder.getFullPathName().toRawUTF8(), 0700);
        setenv ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateRuntime() { folder.deleteRecursively(); }

    juce::File folder;
};

PrivateRuntime& runtime()
{
    // Built on the first call and destroyed at normal exit, which removes the folder.
    static PrivateRuntime r;
    return r;
}

// Forces that first call during static initialisation, so XDG_RUNTIME_DIR is already changed when
// the first test body runs. Without it, a test that does not call runtime() could use the user's
// own runtime folder.
[[maybe_unused]] const auto& runtimeSetEarly = runtime();

juce::File fixtures()
{
    // The files are written once per process, after whatever an earlier run left has been deleted.
    // Tests that add files of their own here change what later tests find.
    static const auto folder = []
    {
        auto f = editortest::scratchFolder().getChildFile ("app-fixtures");
        f.deleteRecursively();
        // The names carry the cases: a space that needs quoting, 10 against 2 for natural order,
        // and a text file that a folder scan has to leave out.
        structuretest::writeTone (f.getChildFile ("My Book").getChildFile ("Ch 1.wav"), 0.3);
        structuretest::writeTone (f.getChildFile ("chapters").getChildFile ("Chapter 10.wav"), 0.3);
        structuretest::writeTone (f.getChildFile ("chapters").getChildFile ("Chapter 2.wav"), 0.3);
        f.getChildFile ("chapters").getChildFile ("notes.txt").replaceWithText ("not audio");
        structuretest::writeTone (f.getChildFile ("Late.wav"), 0.3);
        return f;
    }();
    return folder;
}

juce::String quoted (const juce::File& file) { return file.getFullPathName().quoted(); }

// A socket left in the folder as a killed run leaves it: bound, never removed.
void leaveStaleSocket (const juce::File& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and one byte is held back, so the path stays terminated even at
    // full length. A longer path would be cut short, which is why the caller first checks that a
    // socket file is possible.
    strncpy (address.sun_path, path.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    const auto fd = socket (AF_UNIX, SOCK_STREAM, 0);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ (bind (fd, (const sockaddr*) &address, sizeof (address)), 0);
    // Closing the descriptor does not remove the file, and a plain bind to the same path would now
    // fail with the address in use. That is the state the next start has to cope with.
    close (fd);
    ASSERT_TRUE (path.exists());
}
} // namespace

//==============================================================================
TEST (StandaloneCommandLine, KeepsOnlyAbsolutePathsThatExist)
{
    const auto book = fixtures().getChildFile ("My Book").getChildFile ("Ch 1.wav");
    const auto folder = fixtures().getChildFile ("chapters");

    struct Case
    {
        juce::String commandLine;
        juce::StringArray expected;
    };

    // Together the rows show that any white space separates tokens, that an empty quoted token is
    // dropped, that a backslash does not escape a space, and that a path given twice is kept
    // twice.
    const Case cases[] = {
        {quoted (book), {book.getFullPathName()}}, // a quoted path with a space stays one token
        {quoted (book) + " " + folder.getFullPathName() + "\n-x\t\"\"",
         {book.getFullPathName(), folder.getFullPathName()}},
        {"chapters/Chapter 2.wav My\\ Book -x --help", {}},  // relative paths and options
        {fixtures().getFullPathName() + "/missing.wav", {}}, // does not exist
        {"~/" + fixtures().getFileName(), {}},               // not a path beginning with "/"
        {"  \r\n  ", {}},                                    // only white space
        {quoted (folder) + "   " + quoted (folder), {folder.getFullPathName(), folder.getFullPathName()}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (LectomatApp::commandLineFiles (c.commandLine), c.expected) << c.commandLine;
}

TEST (StandaloneKeepShape, ClientAreaKeepsLimitsAndAspect)
{
    // The limits are the 950 x 800 editor at zooms 0.6 and 2.0, and 1.1875 is 950 / 800.
    LectomatApp::Window::KeepShape shape;
    shape.setSizeLimits (570, 480, 1900, 1600);
    shape.setFixedAspectRatio (1.1875);

    struct Case
    {
        juce::Rectangle<int> proposed, previous;
        bool bottom, right;
        juce::Rectangle<int> expected;
    };

    // The side that was not dragged follows the other: 900 * 1.1875 = 1068.75 gives a width of
    // 1069, and 1300 / 1.1875 = 1094.7 gives a height of 1095.
    const Case cases[] = {
        {{0, 0, 1188, 900}, {0, 0, 1188, 1000}, true, false, {0, 0, 1069, 900}},   // height dragged
        {{0, 0, 1300, 1000}, {0, 0, 1188, 1000}, false, true, {0, 0, 1300, 1095}}, // width dragged
        {{0, 0, 300, 200}, {0, 0, 950, 800}, true, true, {0, 0, 570, 480}},        // below the minimum
        {{0, 0, 4000, 3000}, {0, 0, 950, 800}, true, true, {0, 0, 1900, 1600}},    // above the maximum
    };

    for (const auto& c : cases)
    {
        // checkBounds changes the rectangle in place, so it works on a copy. The two false
        // arguments are the top and left edges, which no case drags.
        auto bounds = c.proposed;
        shape.checkBounds (bounds, c.previous, {}, false, false, c.bottom, c.right);
        // JUCE centres the side it adjusts when neither of its edges is dragged: sizes only.
        EXPECT_EQ (bounds.getWidth(), c.expected.getWidth()) << c.proposed.toString();
        EXPECT_EQ (bounds.getHeight(), c.expected.getHeight()) << c.proposed.toString();
    }
}

//==============================================================================
TEST (StandaloneInstanceLink, SecondLaunchHandsItsCommandLineOver)
{
    const auto folder = InstanceLink::privateFolder();
    ASSERT_NE (folder, juce::File());
    EXPECT_EQ (folder, runtime().folder.getChildFile ("lectomat"));

    struct stat info
    {
    };
    ASSERT_EQ (stat (folder.getFullPathName().toRawUTF8(), &info), 0);
    // The mask removes the file type bits, leaving the permissions: the owner has full access and
    // nobody else has any.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    juce::StringArray received;
    // Held by pointer so that the running instance can end in the middle of the test.
    auto first = std::make_unique<InstanceLink> ([&] (const juce::String& c) { received.add (c); });
    ASSERT_TRUE (first->becomeRunningInstance());
    EXPECT_TRUE (first->isListening());

    // A later launch finds the lock taken.
    InstanceLink second ([] (const juce::String&) { ADD_FAILURE() << "the second link must not listen"; });
    EXPECT_FALSE (second.becomeRunningInstance());
    EXPECT_FALSE (second.isListening());

    // Answered once the message thread has taken the files.
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (apptest::handOverFromALaterLaunch ("\"/books/Ch 1.wav\" /books/more", 3000));
    // An answer has to come well before the 3000 allowed, so this would catch a hand-over that
    // succeeds only after a long wait. The unsigned difference stays right even if the counter
    // wraps.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1000u);
    // The text arrives exactly as sent, quotes included; splitting it into files is left to the
    // receiver.
    EXPECT_EQ (received, juce::StringArray ({"\"/books/Ch 1.wav\" /books/more"}));

    // Gone: the socket goes with it, and the next instance starts normally.
    first.reset();
    EXPECT_FALSE (folder.getChildFile ("instance.sock").exists());
    EXPECT_FALSE (InstanceLink::handOver ("/x", 200));

    InstanceLink third ([&] (const juce::String& c) { received.add (c); });
    // The second link still exists here, so an attempt that failed must not have kept hold of the
    // lock.
    EXPECT_TRUE (third.becomeRunningInstance());
    EXPECT_TRUE (third.isListening());
}

TEST (StandaloneInstanceLink, StaleSocketOfAKilledRunDoesNotStopTheNextStart)
{
    // The folder has to exist once privateFolder returns, because bind does not create missing
    // folders.
    const auto socketFile = InstanceLink::socketFile (InstanceLink::privateFolder());

    if (socketFile == juce::File())
        GTEST_SKIP() << "the runtime folder is too deep for a socket file: the socket's abstract name "
                        "goes with the process that held it";

    leaveStaleSocket (socketFile);

    // Nobody listens there: a launch does not take it for a running instance.
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (InstanceLink::handOver ("/x", 300));
    // With nobody answering, the call uses up its 300 ms before it reports failure. The 10 ms of
    // slack allow for coarse timers.
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 290u);

    juce::String received;
    InstanceLink link ([&] (const juce::String& c) { received = c; });
    // Starting has to succeed although the old socket file is still in the folder, and the
    // hand-over below shows that the new socket really takes connections.
    ASSERT_TRUE (link.becomeRunningInstance());
    EXPECT_TRUE (link.isListening());
    EXPECT_TRUE (apptest::handOverFromALaterLaunch ("/after/the/crash.wav", 3000));
    EXPECT_EQ (received, "/after/the/crash.wav");
}

TEST (StandaloneInstanceLink, FolderOthersMayEnterIsNotUsed)
{
    const auto folder = runtime().folder.getChildFile ("lectomat");
    // Earlier tests may have left the folder with its proper mode, so it is made anew and then
    // opened to everyone. The chmod is needed because the umask could take bits away from a new
    // folder.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    chmod (folder.getFullPathName().toRawUTF8(), 0777);

    EXPECT_EQ (InstanceLink::privateFolder(), juce::File());

    // The program then runs alone: it neither listens nor hands anything over.
    InstanceLink link ([] (const juce::String&) {});
    // True here means that the program may go on starting, not that it can be reached by later
    // launches.
    EXPECT_TRUE (link.becomeRunningInstance());
    EXPECT_FALSE (link.isListening());
    EXPECT_FALSE (InstanceLink::handOver ("/x", 100));

    // Left in place, the open folder would also be refused in the later tests, and the application
    // would start without a working link.
    folder.deleteRecursively();
}

//==============================================================================
TEST (StandaloneApp, InitialiseOpensTheWindowWithTheCommandLineFiles)
{
    // JUCE takes a non-null createInstance as the sign of a standalone application. The function
    // only has to exist for that, so it returns no object. The pointer is shared by the whole
    // process and is cleared again at the end.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    // A zoom saved under this name by an earlier run would otherwise decide the window's first
    // size.
    tal::windowSettings().removeValue (tal::zoomKey ("Lectomat app"));

    const auto book = fixtures().getChildFile ("My Book").getChildFile ("Ch 1.wav");
    const auto chapters = fixtures().getChildFile ("chapters");
    const auto late = fixtures().getChildFile ("Late.wav");

    {
        LectomatApp app;
        EXPECT_EQ (app.getApplicationName(), "Lectomat");
        EXPECT_EQ (app.getApplicationVersion(), "1.0.6");

        // Only the quoted file and the folder count; the relative path and the option are dropped,
        // as in the command-line test.
        app.initialise (quoted (book) + " " + chapters.getFullPathName() + " chapters/Chapter 2.wav -x");
        ASSERT_NE (app.window, nullptr);
        ASSERT_NE (app.processor, nullptr);
        EXPECT_EQ (app.processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);

        auto& window = *app.window;
        EXPECT_EQ (window.getName(), "Lectomat");
        EXPECT_TRUE (window.isUsingNativeTitleBar());
        EXPECT_TRUE (window.isOnDesktop());
        EXPECT_TRUE (window.isVisible());
        EXPECT_TRUE (window.isResizable());
        EXPECT_EQ (window.getBackgroundColour().getARGB(), 0xff000000u);
        ASSERT_NE (window.getPeer(), nullptr);
        const auto flags = window.getPeer()->getStyleFlags();
        EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
        EXPECT_NE (flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
        EXPECT_EQ (flags & juce::ComponentPeer::windowHasMaximiseButton, 0);
        EXPECT_EQ (window.constrainer.window, &window);
        EXPECT_EQ (window.constrainer.getMinimumWidth(), 570);
        EXPECT_EQ (window.constrainer.getMaximumHeight(), 1600);
        EXPECT_DOUBLE_EQ (window.constrainer.getFixedAspectRatio(), 1.1875);

        auto* content = dynamic_cast<LectomatWindow*> (window.getContentComponent());
        ASSERT_NE (content, nullptr);
        EXPECT_TRUE (content->standalone);
        // The native frame does the resizing, so the content must not add a corner grip of its
        // own.
        EXPECT_EQ (content->resizableCorner, nullptr);

        // The window paints through the faster renderer, with the window's own look.
        const auto context = window.getLookAndFeel().createGraphicsContext (juce::Image (juce::Image::ARGB, 8, 8, true),
                                                                            {}, {{0, 0, 8, 8}});
        EXPECT_NE (dynamic_cast<tal::SoftwareRenderer*> (context.get()), nullptr);
        EXPECT_NE (&window.getLookAndFeel(), &content->frameLook);
        // The native title bar lies outside the component's bounds, so window and content have the
        // same size.
        EXPECT_EQ (window.getWidth(), content->getWidth());
        EXPECT_EQ (window.getHeight(), content->getHeight());
        // Whole pixels cannot always hit the ratio exactly: at a height of 800, one pixel of width
        // changes it by 0.00125.
        EXPECT_NEAR (window.getWidth() / (double) window.getHeight(), 1.1875, 0.002);

        // The files: the folder's audio and the quoted one, in natural order of the whole
        // path; the first selected.
        auto& editor = *content->editor;
        // Files are added asynchronously, so the list may be read only after this wait. The size
        // is then asserted before any element is indexed.
        ASSERT_TRUE (structuretest::waitForAdds (editor));
        ASSERT_EQ (editor.fileSnapshot.size(), 3u);
        // Plain character order would differ twice: "Chapter 10" would come before "Chapter 2",
        // and "My Book" before "chapters" because capitals sort first.
        EXPECT_EQ (editor.fileSnapshot[0].file, chapters.getChildFile ("Chapter 2.wav").getFullPathName());
        EXPECT_EQ (editor.fileSnapshot[1].file, chapters.getChildFile ("Chapter 10.wav").getFullPathName());
        EXPECT_EQ (editor.fileSnapshot[2].file, book.getFullPathName());
        EXPECT_EQ (editor.selectedFile, 0);
        EXPECT_TRUE (editor.filesView);

        // A second launch: its file is added and selected.
        ASSERT_NE (app.instanceLink, nullptr);
        EXPECT_TRUE (apptest::handOverFromALaterLaunch (quoted (late) + " relative.wav", 3000));
        structuretest::pumpMessagesFor (100); // the editor shows it on its next tick
        ASSERT_TRUE (structuretest::waitForAdds (editor));
        ASSERT_EQ (editor.fileSnapshot.size(), 4u);
        // Late.wav would sort before "My Book", so its place at the end shows that a later launch
        // appends to the list instead of sorting it again.
        EXPECT_EQ (editor.fileSnapshot[3].file, late.getFullPathName());
        EXPECT_EQ (editor.selectedFile, 3);

        // Nothing usable: nothing changes.
        app.anotherInstanceStarted ("-x relative.wav /no/such/file.wav");
        ASSERT_TRUE (structuretest::waitForAdds (editor));
        EXPECT_EQ (editor.fileSnapshot.size(), 4u);
        EXPECT_EQ (editor.selectedFile, 3);

        // A chapter exported again and handed over again: checked again in its row and
        // selected; handed over unchanged: skipped, the selection stays.
        const auto again = fixtures().getChildFile ("handed over").getChildFile ("Again.wav");
        structuretest::writeTone (again, 0.3);
        const auto handOverAndWait = [&]
        {
            // The lambda returns a value, so it cannot use ASSERT. Its result says whether the
            // check has finished, which must be so before the measured record is read.
            EXPECT_TRUE (apptest::handOverFromALaterLaunch (quoted (again), 3000));
            structuretest::pumpMessagesFor (100);
            EXPECT_TRUE (structuretest::waitForAdds (editor));
            return structuretest::waitUntilChecked (*app.processor);
        };

        ASSERT_TRUE (handOverAndWait());
        ASSERT_EQ (editor.fileSnapshot.size(), 5u);
        const auto firstRms = app.processor->batch.snapshot()[4].result.record.rms;

        // Moves the selection away from the new row, so that the next two hand-overs show whether
        // they select it again.
        editor.selectFile (0);
        ASSERT_TRUE (handOverAndWait());
        EXPECT_EQ (editor.selectedFile, 0);

        const auto written = again.getLastModificationTime();
        structuretest::writeTone (again, 0.3, 0.12f);
        // The time is set after writing, since writing would replace it. Two seconds make the
        // change visible even where file times are coarse or both writes fall in the same tick.
        again.setLastModificationTime (written + juce::RelativeTime::seconds (2.0));
        ASSERT_TRUE (handOverAndWait());
        EXPECT_EQ (editor.selectedFile, 4);
        ASSERT_EQ (editor.fileSnapshot.size(), 5u);
        // The row count is still five, so the higher level proves that the existing row was
        // measured again and did not keep its old result.
        EXPECT_GT (app.processor->batch.snapshot()[4].result.record.rms, firstRms + 5.0f);

        // This destroys the window and the processor, so the references window and editor and the
        // pointer content must not be used after it.
        app.shutdown();
        EXPECT_EQ (app.window, nullptr);
        EXPECT_EQ (app.processor, nullptr);
        EXPECT_EQ (app.instanceLink, nullptr);
        EXPECT_FALSE (InstanceLink::privateFolder().getChildFile ("instance.sock").exists());
    }

    // Reset only after the application object has left its scope, so that later tests in this
    // process do not run as a standalone application.
    juce::JUCEApplicationBase::createInstance = nullptr;
}
