#pragma once

#include <functional>

#include <juce_events/juce_events.h>

/** Keeps the standalone program to one running instance per user and hands a later
    launch's command line to it, over a local socket in a folder only the user can enter.

    The first launch holds a lock file (released by the system when the process ends, also
    when it crashes) and listens; a later launch finds the lock taken, connects, sends its
    command line, and waits until the running instance has taken the files; then it exits.
    Connections are served side by side, each with a short deadline, so a connection that
    sends nothing never holds up a later launch. Whatever is in the socket's place when an
    instance takes the lock (a socket left by a killed run, a file, a folder) is replaced.
    When the socket's path would not fit in a socket address (a deep runtime folder), the
    socket is named in the abstract namespace after the user and the folder instead.
    Connections from processes of another user are refused, beside the folder's own
    protection, and a launch hands nothing to a listener of another user. */
class InstanceLink : private juce::Thread
{
public:
    /** `onCommandLine` runs on the message thread with each command line handed over;
        the launch that sent it is answered once it has returned. */
    explicit InstanceLink (std::function<void (const juce::String&)> onCommandLine);

    /** Stops listening and removes the socket. [message thread] */
    ~InstanceLink() override;

    /** Takes the lock and starts listening. False when another instance holds the lock,
        or when the private folder cannot be made safe (then nothing is shared). [message thread] */
    bool becomeRunningInstance();

    /** True when this process listens for later launches. [any thread] */
    bool isListening() const noexcept { return listenSocket >= 0; }

    /** Sends a command line to the running instance and waits until it took the files, at
        most `timeoutMs` (connecting is retried meanwhile, for an instance still starting).
        Not on the message thread of a process that runs an instance itself: that
        instance takes the files there. [any thread] */
    static bool handOver (const juce::String& commandLine, int timeoutMs);

    /** The private folder: $XDG_RUNTIME_DIR/lectomat, else /tmp/lectomat-UID. Made with
        owner-only permissions; an invalid file when it exists but is not a folder of this
        user that only this user may enter. [any thread] */
    static juce::File privateFolder();

    /** The socket file in the private folder, or an invalid file when the socket has an
        abstract name because that path would be too long for a socket address. [any thread] */
    static juce::File socketFile (const juce::File& folder);

private:
    class Connection;

    void run() override;
    void accept (std::vector<std::unique_ptr<Connection>>& connections);

    std::function<void (const juce::String&)> onCommandLine;
    int lockFile = -1;
    int listenSocket = -1;
    juce::File listeningFile;

    JUCE_DECLARE_NON_COPYABLE (InstanceLink)
};
