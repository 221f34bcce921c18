#pragma once

#include "tests/common/platform/MessagePump.h"

namespace kittest
{
using testpump::pumpUntil;

/** Runs the message loop on this (the message) thread for about `milliseconds`. */
inline void pumpMessagesFor (int milliseconds) { testpump::pumpFor (milliseconds); }
} // namespace kittest
