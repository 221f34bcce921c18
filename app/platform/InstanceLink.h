#pragma once

#include <functional>

#include <juce_events/juce_events.h>

/** Keeps the standalone program to one running instance per user and hands a later
    launch's command line to it, over a local socket in a folder only the user can enter.

    The first launch holds a lock file (released by the system when the process ends, also
    when it crashes) and listens; a later launch finds the lock taken, connects, sends its
    command line, waits for the running instance to take it and then exits. A socket left
    behind by a killed run is removed by the next instance that holds the lock. Connections
    from processes of another user are refused, beside the folder's own protection. */
class InstanceLink : private juce::Thread
{
public:
    /** `onCommandLine` runs on the message thread with each command line handed over. */
    explicit InstanceLink (std::function<void (const juce::String&)> onCommandLine);

    /** Stops listening and removes the socket. [message thread] */
    ~InstanceLink() override;

    /** Takes the lock and starts listening. False when another instance holds the lock,
        or when the private folder cannot be made safe (then nothing is shared). [message thread] */
    bool becomeRunningInstance();

    /** True when this process listens for later launches. [any thread] */
    bool isListening() const noexcept { return listenSocket >= 0; }

    /** Sends a command line to the running instance and waits until it took it, at most
        `timeoutMs` (connecting is retried meanwhile, for an instance still starting).
        [any thread] */
    static bool handOver (const juce::String& commandLine, int timeoutMs);

    /** The private folder: $XDG_RUNTIME_DIR/lectomat, else /tmp/lectomat-UID. Made with
        owner-only permissions; an invalid file when it exists but is not a folder of this
        user that only this user may enter. [any thread] */
    static juce::File privateFolder();

private:
    void run() override;
    void serve (int connection);

    std::function<void (const juce::String&)> onCommandLine;
    int lockFile = -1;
    int listenSocket = -1;
    juce::String socketPath;

    JUCE_DECLARE_NON_COPYABLE (InstanceLink)
};
