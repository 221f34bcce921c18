#pragma once

#include <juce_core/juce_core.h>

// The code under the platform/ folders reaches past JUCE's public API, so each of its files
// stops the build on any JUCE but 7.0.5, the one it was checked against. An upgrade must
// recheck, and then move the version here:
// - kit/platform/SoftwareRenderer: the renderer's saved state (stack, clip, fillType, image,
//   transform, font, fillEdgeTable), RenderingHelpers' RectangleListRegion and
//   FloatRectangleRasterisingInfo, the framework's own glyph steps (its sizes, rounding and
//   hinting) and that its tests still find JUCE's pixels.
// - kit/platform/WindowEventWake: XWindowSystem, X11Symbols and
//   LinuxEventLoopInternal::invokeEventLoopCallbackForFd, and whether the Linux message loop
//   still leaves events in Xlib's queue unread (if not, the wake can go).
// - kit/platform/FileTimes: whether File::getLastModificationTime still drops the
//   milliseconds on Linux (if not, lastWriteMillis can use it).
// - tests/common/platform/MessagePump: juce::dispatchNextMessageOnSystemQueue, which the
//   framework defines but does not declare.
namespace tal::platform
{
constexpr bool isCheckedJuceVersion = JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5;
} // namespace tal::platform
