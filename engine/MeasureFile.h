#pragma once

#include "engine/FileResult.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Measures one audio file, or the part of it from partStart to partEnd seconds, into result:
    type, name, format, MP3 bit rates, the record and the level map, or an error text
    ("Couldn't read this file.", "Too short to measure: pick at least a second.").
    The whole file is measured unless partEnd > partStart and partStart >= 0 (pass 0 and -1
    for a whole file). progress gets the fraction done after each block and returns false to
    cancel, which leaves result as a default FileResult. The true peak runs on a private
    "Lectomat peaks" thread pool; everything else on the calling thread. [any thread]
*/
void measureFile (FileResult& result,
                  const juce::File& file,
                  const std::function<bool (float)>& progress,
                  double partStart,
                  double partEnd);
