#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace Lectomat::Platform
{
/** Reads the packets of an MP4 file's first sound track in constant memory: the sample
    tables stay in the file and are read through small buffered windows, so a book of any
    length costs the same few hundred kilobytes.

    It hands out exactly the packets FFmpeg's MP4 demuxer would give for the same track
    (the same bytes, time stamps, durations, start trim and discard marks, also after a
    seek), so the decoder's output is the same to the bit. Only files where that is certain
    are opened: plain (not fragmented) files with one sample description of AAC-LC or ALAC,
    self-consistent tables that lie inside the file, and no edit list or one edit of normal
    rate. Anything else is left to the other demuxer. A file cut short is read up to the
    first packet that is not all in it, where the other demuxer stops too. One thread at a time.
*/
class Mp4Demuxer
{
public:
    enum class Codec
    {
        aac,
        alac
    };

    /** One packet's place and timing; times in the track's time scale. */
    struct Packet
    {
        juce::int64 position = 0; // in the file
        int size = 0;
        juce::int64 pts = 0;
        juce::int64 duration = 0;
        bool discard = false; // decoded for the decoder's state only, its output dropped
        int skipSamples = 0;  // output samples the decoder drops from here on (start trim)
    };

    ~Mp4Demuxer();

    /** The file's first sound track, or none when this demuxer cannot reproduce it exactly
        (or the file is damaged). [any thread]
    */
    static std::unique_ptr<Mp4Demuxer> open (const juce::File& file);

    /** The track's codec, rate, channels and sample size as its description gives them. [any thread] */
    Codec getCodec() const noexcept;
    int getSampleRate() const noexcept;
    int getNumChannels() const noexcept;
    int getBitsPerSample() const noexcept;

    /** What the decoder is set up with: AAC's decoder-specific info or ALAC's whole magic
        cookie box. [any thread]
    */
    const std::vector<uint8_t>& getExtradata() const noexcept;

    /** The track's time scale (ticks per second). [any thread] */
    int getTimescale() const noexcept;

    /** The track's duration in its time scale as FFmpeg's demuxer gives it, at least 1; in a
        file cut short, up to the first packet that is not all there. [any thread]
    */
    juce::int64 getDuration() const noexcept;

    /** The file's size in bytes. [any thread] */
    juce::int64 getFileSize() const noexcept;

    /** The next packet's header, or false at the end of the track. [any thread] */
    bool nextPacket (Packet& packet);

    /** Reads the bytes of the packet nextPacket just gave; false on a read error. [any thread] */
    bool readPacketData (const Packet& packet, uint8_t* destination);

    /** Back to the state open left: the first packet, with the start trim due. [any thread] */
    void rewind();

    /** Moves to the last packet at or before the time (in the time scale), or the first
        packet when the time is before it. [any thread]
    */
    void seek (juce::int64 time);

private:
    struct Impl;
    explicit Mp4Demuxer (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (Mp4Demuxer)
};
} // namespace Lectomat::Platform
