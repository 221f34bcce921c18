#include "app/platform/InstanceLink.h"

#include <atomic>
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
constexpr size_t maximumConnections = 16;      // beyond this, the oldest one still sending is dropped
constexpr juce::uint32 readDeadlineMs = 1000;  // a launch sends its command line at once
constexpr juce::uint32 takeDeadlineMs = 10000; // the message thread may be busy for a while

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

struct Address
{
    sockaddr_un address {};
    socklen_t length = 0;
};

// The socket file's path when it fits in an address; else an abstract name (a leading
// NUL, no file), the same for every launch that finds the same private folder.
Address addressFor (const juce::File& folder)
{
    Address a;
    a.address.sun_family = AF_UNIX;
    const auto path = InstanceLink::socketFile (folder);
    const auto name = path != juce::File() ? path.getFullPathName()
                                           : "lectomat-" + juce::String ((int) getuid()) + "-"
                                                 + juce::String::toHexString (folder.getFullPathName().hashCode64());
    const auto* utf8 = name.toRawUTF8();
    const auto length = strlen (utf8);

    if (path != juce::File())
    {
        memcpy (a.address.sun_path, utf8, length);
        a.length = sizeof (a.address);
    }
    else
    {
        memcpy (a.address.sun_path + 1, utf8, length); // an abstract name is as long as its address says
        a.length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + length);
    }

    return a;
}

// Removes whatever is at the path, a folder with all it holds too (the path lies in the
// private folder, so only this user can have put it there).
void clearPath (const juce::File& path)
{
    if (unlink (path.getFullPathName().toRawUTF8()) != 0 && errno != ENOENT)
        path.deleteRecursively (false);
}

bool peerIsThisUser (int fd)
{
    ucred peer {};
    socklen_t size = sizeof (peer);
    return getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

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

        const auto sent = send (fd, data, size, MSG_NOSIGNAL);

        if (sent < 0 && (errno == EINTR || errno == EAGAIN))
            continue;

        if (sent <= 0)
            return false;

        data += sent;
        size -= (size_t) sent;
    }

    return true;
}

// The lock file, replacing anything that is not a regular file (a folder, a pipe, a link).
int openLockFile (const juce::File& path)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const auto fd = open (path.getFullPathName().toRawUTF8(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
        struct stat info
        {
        };

        if (fd >= 0 && fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
            return fd;

        if (fd >= 0)
            close (fd);

        clearPath (path);
    }

    return -1;
}
} // namespace

//==============================================================================
/** One launch's connection: its command line as it arrives, then the wait until the
    message thread has taken it. */
class InstanceLink::Connection
{
public:
    explicit Connection (int socket)
        : fd (socket)
    {
    }

    ~Connection() { close (fd); }

    bool isSending() const noexcept { return taken == nullptr; }
    bool isPastDeadline (juce::uint32 now) const noexcept { return now >= deadline; }
    bool wasTaken() const noexcept { return taken != nullptr && taken->load(); }

    /** Reads what has arrived; at the end of the command line hands it to the message
        thread. False when the connection is finished with. */
    bool receive (const std::function<void (const juce::String&)>& onCommandLine)
    {
        char buffer[4096];
        const auto received = recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);

        if (received < 0)
            return errno == EINTR || errno == EAGAIN;

        if (received > 0)
        {
            text.append (buffer, juce::jmin ((size_t) received, maximumCommandLine - text.getSize()));
            return true;
        }

        const auto commandLine = juce::String::fromUTF8 ((const char*) text.getData(), (int) text.getSize());
        taken = std::make_shared<std::atomic<bool>> (false);
        deadline = juce::Time::getMillisecondCounter() + takeDeadlineMs;

        juce::MessageManager::callAsync (
            [callback = onCommandLine, commandLine, flag = taken]
            {
                callback (commandLine);
                flag->store (true);
            });

        return true;
    }

    void answer() { sendAll (fd, "ok", 2, juce::Time::getMillisecondCounter() + 1000); }

    const int fd;

private:
    juce::MemoryBlock text;
    juce::uint32 deadline = juce::Time::getMillisecondCounter() + readDeadlineMs;
    std::shared_ptr<std::atomic<bool>> taken; // set once the command line went to the message thread
};

//==============================================================================
InstanceLink::InstanceLink (std::function<void (const juce::String&)> callback)
    : juce::Thread ("Lectomat instance link")
    , onCommandLine (std::move (callback))
{
}

InstanceLink::~InstanceLink()
{
    stopThread (2000);

    if (listenSocket >= 0)
    {
        close (listenSocket);

        if (listeningFile != juce::File())
            unlink (listeningFile.getFullPathName().toRawUTF8());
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

juce::File InstanceLink::socketFile (const juce::File& folder)
{
    const auto path = folder.getChildFile ("instance.sock");
    return path.getFullPathName().getNumBytesAsUTF8() < sizeof (sockaddr_un::sun_path) ? path : juce::File();
}

bool InstanceLink::becomeRunningInstance()
{
    const auto folder = privateFolder();

    if (folder == juce::File())
        return true; // nothing can be shared safely: run on alone

    lockFile = openLockFile (folder.getChildFile ("instance.lock"));

    if (lockFile < 0)
        return true;

    if (flock (lockFile, LOCK_EX | LOCK_NB) != 0)
    {
        close (lockFile);
        lockFile = -1;
        return false;
    }

    // Holding the lock, anything in the socket's place is left from an earlier run, or
    // not ours to keep.
    const auto address = addressFor (folder);
    listeningFile = socketFile (folder);

    if (listeningFile != juce::File())
        clearPath (listeningFile);

    listenSocket = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (listenSocket >= 0
        && (bind (listenSocket, (const sockaddr*) &address.address, address.length) != 0
            || listen (listenSocket, 16) != 0))
    {
        close (listenSocket);
        listenSocket = -1;
    }

    if (listenSocket >= 0)
        startThread();

    return true;
}

void InstanceLink::accept (std::vector<std::unique_ptr<Connection>>& connections)
{
    const auto fd = accept4 (listenSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

    if (fd < 0)
        return;

    if (! peerIsThisUser (fd))
    {
        close (fd);
        return;
    }

    if (connections.size() >= maximumConnections)
    {
        const auto oldestSending = std::find_if (connections.begin(), connections.end(),
                                                 [] (const auto& c) { return c->isSending(); });

        if (oldestSending == connections.end())
        {
            close (fd);
            return;
        }

        connections.erase (oldestSending);
    }

    connections.push_back (std::make_unique<Connection> (fd));
}

void InstanceLink::run()
{
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<pollfd> watched;

    while (! threadShouldExit())
    {
        watched.assign (1, pollfd {listenSocket, POLLIN, 0});

        for (const auto& c : connections)
            watched.push_back ({c->fd, (short) (c->isSending() ? POLLIN : 0), 0});

        const auto waitingForTheMessageThread = std::any_of (connections.begin(), connections.end(),
                                                             [] (const auto& c) { return ! c->isSending(); });

        if (poll (watched.data(), (nfds_t) watched.size(), waitingForTheMessageThread ? 5 : 100) < 0 && errno != EINTR)
            break;

        const auto now = juce::Time::getMillisecondCounter();

        for (size_t i = connections.size(); i-- > 0;)
        {
            auto& c = *connections[i];
            auto finished = c.isPastDeadline (now);

            if (! finished && c.isSending() && (watched[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                finished = ! c.receive (onCommandLine);

            // A launcher that gave up waiting has hung up: poll() reports that whatever it
            // was asked, so the connection goes now rather than waking every pass.
            if (! finished && ! c.isSending() && (watched[i + 1].revents & (POLLHUP | POLLERR)) != 0)
                finished = true;

            if (! finished && c.wasTaken())
            {
                c.answer();
                finished = true;
            }

            if (finished)
                connections.erase (connections.begin() + (std::ptrdiff_t) i);
        }

        if ((watched[0].revents & POLLIN) != 0)
            accept (connections);
    }
}

bool InstanceLink::handOver (const juce::String& commandLine, int timeoutMs)
{
    const auto folder = privateFolder();

    if (folder == juce::File())
        return false;

    const auto address = addressFor (folder);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        const auto fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return false;

        if (connect (fd, (const sockaddr*) &address.address, address.length) != 0)
        {
            // The running instance may still be on its way to listening.
            close (fd);
            juce::Thread::sleep (20);
            continue;
        }

        // An abstract name can be taken by anyone: the command line goes only to our own.
        const auto* utf8 = commandLine.toRawUTF8();
        char answer[2] {};
        auto ok = peerIsThisUser (fd) && sendAll (fd, utf8, strlen (utf8), deadline) && shutdown (fd, SHUT_WR) == 0
                  && waitFor (fd, POLLIN, deadline) && recv (fd, answer, sizeof (answer), MSG_WAITALL) == 2
                  && answer[0] == 'o' && answer[1] == 'k';
        close (fd);
        return ok;
    }

    return false;
}
