/*
 * Opens an MP4 file in stages and then passes calls on to the read cursor. The box parser
 * describes the sound track, the sample tables are opened from that description, and the cursor
 * places the edit over them. If a stage fails, open returns null, so a demuxer that exists already
 * stands at its first packet.
 */
#include "engine/platform/Mp4Demuxer.h"

#include "engine/platform/Mp4ReadCursor.h"

namespace Lectomat::Platform
{
struct Mp4Demuxer::Impl
{
    explicit Impl (const juce::File& file)
        : stream (file)
        , fileSize (stream.openedOk() ? stream.getTotalLength() : 0)
        , tables (stream, fileSize)
        , cursor (tables, stream, fileSize)
    {
    }

    // Declaration order matters: the size is taken from the stream, and the tables and cursor are
    // built on the members above them. The cursor keeps a reference to the tables, so Impl stays
    // at one heap address and only its pointer moves.
    juce::FileInputStream stream;
    juce::int64 fileSize;
    Mp4::SampleTables tables;
    Mp4::ReadCursor cursor;

    Codec codec = Codec::aac;
    std::vector<uint8_t> extradata;
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    int timescale = 0;
};

Mp4Demuxer::Mp4Demuxer (std::unique_ptr<Impl> i)
    : impl (std::move (i))
{
}

Mp4Demuxer::~Mp4Demuxer() = default;

std::unique_ptr<Mp4Demuxer> Mp4Demuxer::open (const juce::File& file)
{
    auto impl = std::make_unique<Impl> (file);

    if (! impl->stream.openedOk() || impl->fileSize < 16)
        return {};

    // The boxes describe the track; its tables and edit then place every packet.
    Mp4::BoxParser parser (impl->stream, impl->fileSize);

    if (! parser.parse())
        return {};

    const auto& track = parser.getTrack();

    // The tables must open first, because placeEdit asks them for sample counts and times.
    if (! impl->tables.open (track) || ! impl->cursor.placeEdit (track, parser.getMovieTimescale()))
        return {};

    impl->codec = track.codec;
    // Copied because track refers into the parser, which ends with this function.
    impl->extradata = track.extradata;
    impl->sampleRate = track.sampleRate;
    impl->channels = track.channels;
    impl->bits = track.bits;
    impl->timescale = (int) track.timescale;
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<Mp4Demuxer> (new Mp4Demuxer (std::move (impl)));
}

Mp4Demuxer::Codec Mp4Demuxer::getCodec() const noexcept { return impl->codec; }
const std::vector<uint8_t>& Mp4Demuxer::getExtradata() const noexcept { return impl->extradata; }
int Mp4Demuxer::getSampleRate() const noexcept { return impl->sampleRate; }
int Mp4Demuxer::getNumChannels() const noexcept { return impl->channels; }
int Mp4Demuxer::getBitsPerSample() const noexcept { return impl->bits; }
int Mp4Demuxer::getTimescale() const noexcept { return impl->timescale; }
juce::int64 Mp4Demuxer::getDuration() const noexcept { return impl->cursor.getDuration(); }
juce::int64 Mp4Demuxer::getFileSize() const noexcept { return impl->fileSize; }

bool Mp4Demuxer::nextPacket (Packet& packet) { return impl->cursor.nextPacket (packet); }

bool Mp4Demuxer::readPacketData (const Packet& packet, uint8_t* destination)
{
    return impl->cursor.readPacketData (packet, destination);
}

void Mp4Demuxer::rewind() { impl->cursor.rewind(); }
void Mp4Demuxer::seek (juce::int64 time) { impl->cursor.seek (time); }
} // namespace Lectomat::Platform
