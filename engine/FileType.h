#pragma once

#include <cstdint>

/** The kind of an audio file, chosen by its extension. */
enum class FileType : int32_t
{
    none  = 0,
    wav   = 1,
    aiff  = 2,
    flac  = 3,
    mp3   = 4,
    m4b   = 5,
    m4a   = 6,
    other = 7
};
