#pragma once

#include <functional>

namespace kittest
{
/** Runs the message loop on this (the message) thread for about `milliseconds`. */
void pumpMessagesFor (int milliseconds);

/** Runs the message loop until `done` holds or `timeoutMs` passed; returns the
    milliseconds it took, or -1 on time-out. */
int pumpUntil (std::function<bool()> done, int timeoutMs);
} // namespace kittest
