#include <gtest/gtest.h>

#include "app/platform/InstanceLink.h"
#include "tests/app/LaterLaunch.h"

#include <ctime>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// A client that connects the way a launch does and then sends nothing.
struct IdleConnection
{
    explicit IdleConnection (const juce::File& socketFile)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
        fd = socket (AF_UNIX, SOCK_STREAM, 0);
        connected = connect (fd, (const sockaddr*) &address, sizeof (address)) == 0;
    }

    ~IdleConnection() { close (fd); }

    int fd = -1;
    bool connected = false;
};

struct Received
{
    std::function<void (const juce::String&)> callback()
    {
        return [this] (const juce::String& c) { lines.add (c); };
    }

    juce::StringArray lines;
};

// XDG_RUNTIME_DIR set to another folder for the life of this object.
struct RuntimeFolder
{
    explicit RuntimeFolder (const juce::File& f)
        : folder (f)
        , before (juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {}))
    {
        folder.deleteRecursively();
        folder.createDirectory();
        chmod (folder.getFullPathName().toRawUTF8(), 0700);
        setenv ("XDG_RUNTIME_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~RuntimeFolder()
    {
        setenv ("XDG_RUNTIME_DIR", before.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File folder;
    juce::String before;
};
} // namespace

TEST (InstanceLinkServing, IdleConnectionsDoNotHoldUpALaterLaunch)
{
    // A short runtime folder, whatever the checkout's path, for a socket file to connect to.
    const RuntimeFolder runtime (juce::File ("/tmp").getChildFile ("lectomat-idle-" + juce::String ((int) getpid())));
    Received received;
    InstanceLink link (received.callback());
    ASSERT_TRUE (link.becomeRunningInstance());
    const auto socketFile = InstanceLink::socketFile (InstanceLink::privateFolder());
    ASSERT_NE (socketFile, juce::File());

    // More idle connections than are served side by side.
    std::vector<std::unique_ptr<IdleConnection>> idle;

    for (int i = 0; i < 20; ++i)
    {
        idle.push_back (std::make_unique<IdleConnection> (socketFile));
        ASSERT_TRUE (idle.back()->connected);
    }

    juce::Thread::sleep (50);
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (apptest::handOverFromALaterLaunch ("/book/one.wav", 3000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 500u);
    EXPECT_EQ (received.lines, juce::StringArray ({"/book/one.wav"}));

    // Those that never sent anything are let go, unanswered.
    juce::Thread::sleep (1300);
    char c = 0;
    EXPECT_EQ (recv (idle.front()->fd, &c, 1, MSG_DONTWAIT), 0);
    EXPECT_EQ (received.lines.size(), 1);
}

TEST (InstanceLinkServing, ALaunchIsAnsweredOnlyOnceTheFilesAreTaken)
{
    Received received;
    InstanceLink link (received.callback());
    ASSERT_TRUE (link.becomeRunningInstance());

    // A message thread that never gets to the files: no answer, the launch says so.
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (InstanceLink::handOver ("/book/late.wav", 400));
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 390u);
    EXPECT_TRUE (received.lines.isEmpty());

    // The launch has hung up while its files wait for the message thread: the link sleeps
    // meanwhile rather than waking on the hang-up over and over.
    const auto cpuBefore = std::clock();
    juce::Thread::sleep (500);
    EXPECT_LT ((double) (std::clock() - cpuBefore) / CLOCKS_PER_SEC, 0.1);

    // Once it runs, the next launch's answer comes after its files are taken.
    EXPECT_TRUE (apptest::handOverFromALaterLaunch ("/book/next.wav", 3000));
    EXPECT_TRUE (received.lines.contains ("/book/next.wav"));
}

TEST (InstanceLinkServing, WhateverIsInTheSocketsPlaceIsReplaced)
{
    const auto folder = InstanceLink::privateFolder();
    ASSERT_NE (folder, juce::File());
    const auto elsewhere = folder.getSiblingFile ("elsewhere-" + juce::String ((int) getpid()));
    elsewhere.deleteRecursively();
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("kept").replaceWithText ("kept"));

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };

    const Case cases[] = {
        {"a folder with a file in it",
         [] (const juce::File& f)
         {
             ASSERT_TRUE (f.createDirectory());
             ASSERT_TRUE (f.getChildFile ("inside").replaceWithText ("x"));
         }},
        {"a file", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("x")); }},
        {"a named pipe", [] (const juce::File& f) { ASSERT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }},
        {"a link to a folder elsewhere",
         [&] (const juce::File& f) { ASSERT_TRUE (elsewhere.createSymbolicLink (f, true)); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const auto* name : {"instance.sock", "instance.lock"})
        {
            SCOPED_TRACE (name);
            const auto path = folder.getChildFile (name);

            if (juce::String (name) == "instance.sock" && InstanceLink::socketFile (folder) == juce::File())
                continue; // no socket file to be in the way of

            path.deleteRecursively();
            c.make (path);

            Received received;
            InstanceLink link (received.callback());
            ASSERT_TRUE (link.becomeRunningInstance());
            EXPECT_TRUE (link.isListening());
            EXPECT_TRUE (apptest::handOverFromALaterLaunch ("/after/" + juce::String (name), 3000));
            EXPECT_EQ (received.lines, juce::StringArray ({"/after/" + juce::String (name)}));

            InstanceLink second ([] (const juce::String&) {});
            EXPECT_FALSE (second.becomeRunningInstance());
        }
    }

    EXPECT_EQ (elsewhere.getChildFile ("kept").loadFileAsString(), "kept");
    elsewhere.deleteRecursively();
}

TEST (InstanceLinkServing, AHandOverWorksFromARuntimeFolderTooDeepForASocketFile)
{
    // 200 bytes and more: far past the 108 a socket file's path can have.
    auto deep = InstanceLink::privateFolder().getParentDirectory().getChildFile ("deep-"
                                                                                 + juce::String ((int) getpid()));

    while (deep.getFullPathName().length() < 200)
        deep = deep.getChildFile ("a-folder-named-after-a-forty-character-commit");

    const RuntimeFolder runtime (deep);
    const auto folder = InstanceLink::privateFolder();
    ASSERT_EQ (folder, deep.getChildFile ("lectomat"));
    EXPECT_EQ (InstanceLink::socketFile (folder), juce::File());

    Received received;
    auto first = std::make_unique<InstanceLink> (received.callback());
    ASSERT_TRUE (first->becomeRunningInstance());
    EXPECT_TRUE (first->isListening());

    InstanceLink second ([] (const juce::String&) { ADD_FAILURE() << "the second link must not listen"; });
    EXPECT_FALSE (second.becomeRunningInstance());

    EXPECT_TRUE (apptest::handOverFromALaterLaunch ("\"/books/Ch 1.wav\"", 3000));
    EXPECT_EQ (received.lines, juce::StringArray ({"\"/books/Ch 1.wav\""}));

    // Another runtime folder is another user session: its launches find nothing here.
    {
        const RuntimeFolder other (deep.getSiblingFile ("other-session"));
        EXPECT_FALSE (InstanceLink::handOver ("/x", 200));
    }

    first.reset();
    EXPECT_FALSE (InstanceLink::handOver ("/x", 200));
    InstanceLink third (received.callback());
    EXPECT_TRUE (third.becomeRunningInstance());
    EXPECT_TRUE (third.isListening());
}
