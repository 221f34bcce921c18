#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Lectomat::Platform
{
/** Our stand-in for the platform's audio source reader, on FFmpeg: the first audio stream of
    a local file decoded to interleaved float32 blocks with their time stamps, its rate,
    channel count and duration, and seeking to a time. Times are in 100 ns units.

    Only the file itself is opened: a "file:" URL with "file" as the only allowed protocol,
    the one demuxer the container needs, and audio decoders only. MPEG-4 files go through
    our own demuxer (Mp4Demuxer) where it gives the decoder exactly what FFmpeg's would,
    so a book's length costs no memory. One thread at a time.
*/
class FfmpegSource
{
public:
    enum class Container
    {
        mpeg4, // m4b, m4a: the MP4/QuickTime demuxer
        mp3
    };

    /** Who splits an MPEG-4 file into packets. Both give the decoder the same packets; our
        own keeps memory constant however long the book, FFmpeg's indexes every packet.
    */
    enum class Demuxer
    {
        automatic,  // our own where it reproduces FFmpeg's exactly, FFmpeg's otherwise
        own,        // our own or nothing
        libavformat // FFmpeg's
    };

    enum class Status
    {
        block, // a decoded block is ready
        endOfStream,
        failed
    };

    /** One decoded block, valid until the next read or seek. */
    struct Block
    {
        const float* interleaved = nullptr;
        int frames = 0;
        juce::int64 timestamp = 0; // 100 ns units
    };

    ~FfmpegSource();

    /** Opens the file's first audio stream; none when the file cannot be opened as that
        container or has no decodable audio stream. [any thread]
    */
    static std::unique_ptr<FfmpegSource> open (const juce::File& file, Container container);

    /** The same with the demuxer chosen; MP3 files always go through FFmpeg's. [any thread] */
    static std::unique_ptr<FfmpegSource> open (const juce::File& file, Container container, Demuxer demuxer);

    /** The demuxer that open without a choice uses, automatic at the start: for comparing the
        two in tests and tools. [any thread]
    */
    static void setDefaultDemuxer (Demuxer demuxer);

    /** True when our own demuxer reads this file. [any thread] */
    bool usesOwnDemuxer() const noexcept;

    int getSampleRate() const noexcept;
    int getNumChannels() const noexcept;

    /** The first audio stream's duration (not the container's), 0 when unknown. [any thread] */
    juce::int64 getDuration() const noexcept;

    /** Decodes the next block of the stream. [any thread] */
    Status read (Block& block);

    /** Moves to the key frame at or before the time; the next block carries its own time
        stamp. Returns false when the demuxer cannot seek. [any thread]
    */
    bool setPosition (juce::int64 time);

private:
    struct Impl;
    explicit FfmpegSource (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (FfmpegSource)
};
} // namespace Lectomat::Platform
