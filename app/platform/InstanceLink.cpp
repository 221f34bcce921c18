/*
 * Lets one process per user hold a lock and receive the command lines of later launches over a
 * Unix socket. The holder's thread accepts one connection at a time, reads until the sender closes
 * its writing side, queues the text for the message thread and answers "ok". The sender retries
 * only the connecting, then makes one attempt at the exchange. Both sides find the socket through
 * the same private folder, and the lock, not the socket, decides who is running.
 */
#include "app/platform/InstanceLink.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr size_t maximumCommandLine = 1 << 20; // bytes; a command line longer than this is cut off

// lstat doesn't follow a symbolic link, so a link to a folder fails the test too. Mode 0700
// passes; 0750 fails for its group bits.
bool folderIsPrivate (const char* path)
{
    struct stat info
    {
    };
    return lstat (path, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == getuid()
           && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool fillAddress (const juce::String& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const auto* utf8 = path.toRawUTF8();
    const auto length = strlen (utf8);

    // Leaves room for the terminating zero, which the cleared address supplies: with Linux's 108
    // byte field, a path has at most 107 bytes.
    if (length == 0 || length >= sizeof (address.sun_path))
        return false;

    memcpy (address.sun_path, utf8, length);
    return true;
}

juce::String socketPathIn (const juce::File& folder) { return folder.getChildFile ("instance.sock").getFullPathName(); }

// Waits for the descriptor to become ready, at most the milliseconds left before `deadline`.
bool waitFor (int fd, short events, juce::uint32 deadline)
{
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();

        // Also keeps the unsigned subtraction below from wrapping round to a huge wait.
        if (now >= deadline)
            return false;

        pollfd p {fd, events, 0};
        const auto result = poll (&p, 1, (int) (deadline - now));

        // A hang-up or an error counts as ready as well; the send or recv that follows reports it.
        if (result > 0)
            return true;

        if (result == 0 || errno != EINTR)
            return false;
    }
}

bool sendAll (int fd, const char* data, size_t size, juce::uint32 deadline)
{
    while (size > 0)
    {
        if (! waitFor (fd, POLLOUT, deadline))
            return false;

        // Without MSG_NOSIGNAL, a receiver that has closed the connection would end this process
        // with SIGPIPE. A partial send goes on from where it stopped.
        const auto sent = send (fd, data, size, MSG_NOSIGNAL);

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent <= 0)
            return false;

        data += sent;
        size -= (size_t) sent;
    }

    return true;
}
} // namespace

//==============================================================================
InstanceLink::InstanceLink (std::function<void (const juce::String&)> callback)
    : juce::Thread ("Lectomat instance link")
    , onCommandLine (std::move (callback))
{
}

InstanceLink::~InstanceLink()
{
    // The thread is stopped before its socket is closed. The socket file is removed only by an
    // instance that listened, and while the lock is still held, so a new holder's socket can't be
    // deleted by mistake.
    stopThread (2000);

    if (listenSocket >= 0)
    {
        close (listenSocket);
        unlink (socketPath.toRawUTF8());
    }

    if (lockFile >= 0)
        close (lockFile); // releases the lock
}

juce::File InstanceLink::privateFolder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    juce::File folder;

    // The /tmp folder is used when the variable is unset, relative or names a folder that others
    // may enter.
    if (juce::File::isAbsolutePath (runtime) && folderIsPrivate (runtime.toRawUTF8()))
        folder = juce::File (runtime).getChildFile ("lectomat");
    else
        folder = juce::File ("/tmp").getChildFile ("lectomat-" + juce::String ((int) getuid()));

    const auto* path = folder.getFullPathName().toRawUTF8();
    mkdir (path, 0700); // fails harmlessly when it exists; checked below either way

    return folderIsPrivate (path) ? folder : juce::File();
}

// True means that the caller should go on starting, not that it can be reached: it's also the
// answer without a private folder, a lock file or a socket. isListening() tells the two apart.
bool InstanceLink::becomeRunningInstance()
{
    const auto folder = privateFolder();

    if (folder == juce::File())
        return true; // nothing can be shared safely: run on alone

    lockFile = open (folder.getChildFile ("instance.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC,
                     0600);

    if (lockFile < 0)
        return true;

    // Doesn't wait for the lock. The descriptor is reset so that the destructor won't close it
    // again.
    if (flock (lockFile, LOCK_EX | LOCK_NB) != 0)
    {
        close (lockFile);
        lockFile = -1;
        return false;
    }

    // Holding the lock, any socket there was left by a run that ended without removing it.
    socketPath = socketPathIn (folder);
    sockaddr_un address;

    if (! fillAddress (socketPath, address))
        return true;

    // bind fails on a path that already exists.
    unlink (socketPath.toRawUTF8());
    listenSocket = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listenSocket >= 0
        && (bind (listenSocket, (const sockaddr*) &address, sizeof (address)) != 0 || listen (listenSocket, 8) != 0))
    {
        close (listenSocket);
        listenSocket = -1;
    }

    if (listenSocket >= 0)
        startThread();

    return true;
}

void InstanceLink::run()
{
    while (! threadShouldExit())
    {
        pollfd p {listenSocket, POLLIN, 0};

        // The 100 ms limit lets the loop notice a request to stop while nobody connects.
        if (poll (&p, 1, 100) <= 0)
            continue;

        const auto connection = accept4 (listenSocket, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection >= 0)
        {
            serve (connection);
            close (connection);
        }
    }
}

void InstanceLink::serve (int connection)
{
    ucred peer {};
    socklen_t size = sizeof (peer);

    // The system supplies the sender's user id. A refused sender gets no "ok", so its handOver
    // returns false.
    if (getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid())
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + 2000;
    juce::MemoryBlock text;
    char buffer[4096];

    // Ends at the sender's end of stream, at the size limit or after 2 seconds.
    while (text.getSize() < maximumCommandLine && waitFor (connection, POLLIN, deadline))
    {
        const auto received = recv (connection, buffer, sizeof (buffer), 0);

        if (received < 0 && errno == EINTR)
            continue;

        if (received <= 0)
            break;

        // Cuts the last block at the limit: with 1048000 bytes held, only 576 of 4096 received are
        // added.
        text.append (buffer, (size_t) juce::jmin ((size_t) received, maximumCommandLine - text.getSize()));
    }

    const auto commandLine = juce::String::fromUTF8 ((const char*) text.getData(), (int) text.getSize());
    // Captures copies and not `this`, so the message may run after the link is destroyed. The "ok"
    // below confirms the queueing, not that files were opened.
    juce::MessageManager::callAsync ([callback = onCommandLine, commandLine] { callback (commandLine); });

    sendAll (connection, "ok", 2, juce::Time::getMillisecondCounter() + 1000);
}

bool InstanceLink::handOver (const juce::String& commandLine, int timeoutMs)
{
    const auto folder = privateFolder();
    sockaddr_un address;

    if (folder == juce::File() || ! fillAddress (socketPathIn (folder), address))
        return false;

    // A negative timeout counts as zero, and no connection is tried.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        const auto fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return false;

        if (connect (fd, (const sockaddr*) &address, sizeof (address)) != 0)
        {
            // The running instance may still be on its way to listening.
            close (fd);
            juce::Thread::sleep (20);
            continue;
        }

        const auto* utf8 = commandLine.toRawUTF8();
        char answer[2] {};
        // Closing the writing side marks the end of the text; without it serve would go on reading
        // until its own deadline.
        auto ok = sendAll (fd, utf8, strlen (utf8), deadline) && shutdown (fd, SHUT_WR) == 0
                  && waitFor (fd, POLLIN, deadline) && recv (fd, answer, sizeof (answer), MSG_WAITALL) == 2
                  && answer[0] == 'o' && answer[1] == 'k';
        close (fd);
        return ok;
    }

    return false;
}
