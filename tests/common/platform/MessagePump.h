#pragma once

#include <functional>

// Runs the message loop by hand, on the message thread, for tests that wait for what the
// loop delivers (timers, async updates, window events).
namespace testpump
{
/** Runs the message loop until `done` holds or `timeoutMs` passed; returns the
    milliseconds it took, or -1 on time-out. */
int pumpUntil (const std::function<bool()>& done, int timeoutMs);

/** Runs the message loop for about `milliseconds`. */
void pumpFor (int milliseconds);
} // namespace testpump
