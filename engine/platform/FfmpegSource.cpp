#include "engine/platform/FfmpegSource.h"

#include "engine/Mp3Scan.h"
#include "engine/platform/Mp4Demuxer.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <atomic>
#include <mutex>
#include <vector>

namespace Lectomat::Platform
{
namespace
{
    constexpr AVRational hundredNanoseconds {1, 10000000};

    // Nothing is logged by this system; FFmpeg's messages go nowhere.
    void silenceFfmpegOnce()
    {
        static std::once_flag once;
        std::call_once (once, [] { av_log_set_level (AV_LOG_QUIET); });
    }

    const char* demuxerFor (FfmpegSource::Container container)
    {
        return container == FfmpegSource::Container::mpeg4 ? "mov" : "mp3";
    }

    // The audio decoders an audiobook file of this kind may need; nothing else is opened,
    // not even to probe a cover picture.
    const char* decodersFor (FfmpegSource::Container container)
    {
        return container == FfmpegSource::Container::mpeg4 ? "aac,alac,mp3float,mp3" : "mp3float,mp3";
    }

    struct FormatCloser
    {
        void operator() (AVFormatContext* c) const { avformat_close_input (&c); }
    };
    struct CodecFreer
    {
        void operator() (AVCodecContext* c) const { avcodec_free_context (&c); }
    };
    struct FrameFreer
    {
        void operator() (AVFrame* f) const { av_frame_free (&f); }
    };
    struct PacketFreer
    {
        void operator() (AVPacket* p) const { av_packet_free (&p); }
    };
    struct SwrFreer
    {
        void operator() (SwrContext* s) const { swr_free (&s); }
    };

    struct ParametersFreer
    {
        void operator() (AVCodecParameters* p) const { avcodec_parameters_free (&p); }
    };

    std::atomic<FfmpegSource::Demuxer> defaultDemuxer {FfmpegSource::Demuxer::automatic};

    /** The bytes of the ID3v2 tag in front of an MP3's audio, 0 without one. */
    juce::int64 id3TagBytes (const juce::File& file)
    {
        uint8_t header[10] {};
        juce::FileInputStream in (file);
        const auto got = in.openedOk() ? in.read (header, (int) sizeof (header)) : 0;
        const auto start = (juce::int64) mp3AudioStart (header, (size_t) juce::jmax (0, got));
        return start <= in.getTotalLength() ? start : 0;
    }

    struct Dictionary
    {
        ~Dictionary() { av_dict_free (&entries); }
        void set (const char* key, const char* value) { av_dict_set (&entries, key, value, 0); }
        AVDictionary* entries = nullptr;
    };
} // namespace

struct FfmpegSource::Impl
{
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    std::unique_ptr<AVFrame, FrameFreer> frame {av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketFreer> packet {av_packet_alloc()};
    std::unique_ptr<SwrContext, SwrFreer> converter;
    AVStream* stream = nullptr;
    std::unique_ptr<Mp4Demuxer> own; // instead of format and stream when set
    AVRational timeBase {1, 1};      // the stream's
    juce::int64 fileSize = 0;
    bool dropPartialPackets = false;
    int sampleRate = 0;
    int channels = 0;
    juce::int64 duration = 0;
    juce::int64 startTime = 0;     // in the stream's time base
    bool flushed = false;          // the demuxer is exhausted and the decoder was told so
    juce::int64 nextTimestamp = 0; // for frames that carry no time stamp
    std::vector<float> samples;
    AVChannelLayout inLayout {}; // what the converter was set up for
    int inFormat = -1;
    int inRate = 0;

    ~Impl() { av_channel_layout_uninit (&inLayout); }

    bool openFormat (const juce::File& file, Container container);
    bool openOwn (const juce::File& file);
    bool openDecoder (Container container);
    bool openOwnDecoder();
    bool setUpDecoder (const AVCodecParameters& parameters, Container container);
    bool decodesAsSetUp (const AVCodecParameters& parameters);
    void takeDuration (juce::int64 streamDuration, juce::int64 formatDuration);
    void keepToPresentAudio (const juce::File& file, Container container);
    juce::int64 endOfIndexInFile() const;
    juce::int64 endOfPackets (const juce::File& file, Container container) const;
    int readPacket();
    int readOwnPacket();
    bool prepareConverter();
    bool convert (Block& block);
    Status decodeNext();
};

bool FfmpegSource::Impl::openFormat (const juce::File& file, Container container)
{
    const auto* demuxer = av_find_input_format (demuxerFor (container));

    if (demuxer == nullptr || frame == nullptr || packet == nullptr)
        return false;

    Dictionary options;
    options.set ("protocol_whitelist", "file");
    options.set ("format_whitelist", demuxer->name);
    options.set ("codec_whitelist", decodersFor (container));

    if (container == Container::mpeg4)
        options.set ("enable_drefs", "0"); // never follow references to other files

    // FFmpeg reads an ID3v2 tag through a buffer that grows to hold all of it (a tag may
    // claim 256 MB); the tag is skipped by seeking instead, as the frame scan does.
    if (const auto tag = container == Container::mp3 ? id3TagBytes (file) : 0; tag > 0)
        options.set ("skip_initial_bytes", juce::String (tag).toRawUTF8());

    // Always the local file of that name, whatever the name looks like.
    const auto url = "file:" + file.getFullPathName();
    AVFormatContext* context = nullptr;

    if (avformat_open_input (&context, url.toRawUTF8(), demuxer, &options.entries) < 0)
        return false;

    format.reset (context);

    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        auto* s = format->streams[i];

        if (stream == nullptr && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            stream = s;
        else
            s->discard = AVDISCARD_ALL;
    }

    if (stream == nullptr || avformat_find_stream_info (format.get(), nullptr) < 0)
        return false;

    timeBase = stream->time_base;
    fileSize = avio_size (format->pb);
    dropPartialPackets = container == Container::mpeg4;
    return true;
}

bool FfmpegSource::Impl::openOwn (const juce::File& file)
{
    own = Mp4Demuxer::open (file);

    if (own == nullptr || frame == nullptr || packet == nullptr)
        return false;

    timeBase = AVRational {1, own->getTimescale()};
    fileSize = own->getFileSize();
    return true;
}

bool FfmpegSource::Impl::openDecoder (Container container)
{
    if (! setUpDecoder (*stream->codecpar, container))
        return false;

    startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    takeDuration (stream->duration, format->duration);
    return true;
}

bool FfmpegSource::Impl::openOwnDecoder()
{
    // What FFmpeg's demuxer would have put in the stream's parameters for this track.
    std::unique_ptr<AVCodecParameters, ParametersFreer> parameters (avcodec_parameters_alloc());

    if (parameters == nullptr)
        return false;

    const auto& extra = own->getExtradata();
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = own->getCodec() == Mp4Demuxer::Codec::aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_ALAC;
    parameters->codec_tag = own->getCodec() == Mp4Demuxer::Codec::aac ? MKTAG ('m', 'p', '4', 'a')
                                                                      : MKTAG ('a', 'l', 'a', 'c');
    parameters->sample_rate = own->getSampleRate();
    parameters->bits_per_coded_sample = own->getBitsPerSample();
    av_channel_layout_default (&parameters->ch_layout, own->getNumChannels());
    parameters->extradata = static_cast<uint8_t*> (av_mallocz (extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));

    if (parameters->extradata == nullptr)
        return false;

    memcpy (parameters->extradata, extra.data(), extra.size());
    parameters->extradata_size = (int) extra.size();

    if (! setUpDecoder (*parameters, Container::mpeg4) || ! decodesAsSetUp (*parameters))
        return false;

    startTime = 0; // where FFmpeg's demuxer starts a stream with no edit or one
    takeDuration (own->getDuration(), AV_NOPTS_VALUE);
    return true;
}

bool FfmpegSource::Impl::decodesAsSetUp (const AVCodecParameters& parameters)
{
    // AAC that says it is plain may still carry SBR, which the decoder finds by itself and
    // answers with twice the rate. FFmpeg's demuxer learns the rate by decoding the first
    // frame when it opens the file, so this does too, on a decoder of its own, and leaves
    // such files to it.
    const auto* decoder = avcodec_find_decoder (parameters.codec_id);
    std::unique_ptr<AVCodecContext, CodecFreer> probe (avcodec_alloc_context3 (decoder));

    if (probe == nullptr || avcodec_parameters_to_context (probe.get(), &parameters) < 0)
        return false;

    probe->pkt_timebase = timeBase;
    probe->thread_count = 1;
    bool matches = avcodec_open2 (probe.get(), decoder, nullptr) >= 0;
    bool decoded = false;

    for (int i = 0; matches && ! decoded && i < 64 && readOwnPacket() > 0; ++i)
    {
        avcodec_send_packet (probe.get(), packet.get());
        av_packet_unref (packet.get());

        if (avcodec_receive_frame (probe.get(), frame.get()) >= 0)
        {
            decoded = true;
            matches = frame->sample_rate == sampleRate && frame->ch_layout.nb_channels == channels;
            av_frame_unref (frame.get());
        }
    }

    own->rewind();
    return matches;
}

bool FfmpegSource::Impl::setUpDecoder (const AVCodecParameters& parameters, Container container)
{
    const auto* decoder = avcodec_find_decoder (parameters.codec_id);

    if (decoder == nullptr || decoder->type != AVMEDIA_TYPE_AUDIO)
        return false;

    codec.reset (avcodec_alloc_context3 (decoder));

    if (codec == nullptr || avcodec_parameters_to_context (codec.get(), &parameters) < 0)
        return false;

    codec->pkt_timebase = timeBase;
    codec->thread_count = 1;

    Dictionary options;
    options.set ("codec_whitelist", decodersFor (container));

    if (avcodec_open2 (codec.get(), decoder, &options.entries) < 0)
        return false;

    sampleRate = codec->sample_rate;
    channels = codec->ch_layout.nb_channels;
    return sampleRate > 0 && channels > 0;
}

void FfmpegSource::Impl::takeDuration (juce::int64 streamDuration, juce::int64 formatDuration)
{
    if (streamDuration != AV_NOPTS_VALUE && streamDuration > 0)
        duration = av_rescale_q (streamDuration, timeBase, hundredNanoseconds);
    else if (formatDuration != AV_NOPTS_VALUE && formatDuration > 0)
        duration = av_rescale_q (formatDuration, AVRational {1, AV_TIME_BASE}, hundredNanoseconds);

    // A header may claim any duration; the reader zero-fills up to it. No audio stream
    // of these kinds comes near 1 kbit/s, so a claim beyond that for the file's size is cut.
    const juce::int64 longest = av_rescale (fileSize > 0 ? fileSize : 0, 8 * 10000000LL, 1000);
    duration = juce::jlimit ((juce::int64) 0, longest, duration);
}

void FfmpegSource::Impl::keepToPresentAudio (const juce::File& file, Container container)
{
    // The container's duration may speak of audio that is not there: an MPEG-4 file cut
    // short (its tables list packets past the end of the file), or an MP3 without a frame
    // count (or with one for only part of the file) whose length FFmpeg guesses from the first
    // bit rate. The length is then where the packets really end.
    juce::int64 end = AV_NOPTS_VALUE;

    if (container == Container::mpeg4)
        end = endOfIndexInFile();
    else if (format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        end = endOfPackets (file, container);
    else
        return;

    if (end == AV_NOPTS_VALUE)
        return;

    const auto present = av_rescale_q (juce::jmax ((juce::int64) 0, end - startTime), timeBase, hundredNanoseconds);
    duration = container == Container::mpeg4 ? juce::jmin (duration, (juce::int64) present) : (juce::int64) present;
}

juce::int64 FfmpegSource::Impl::endOfIndexInFile() const
{
    // The demuxer reads the packets in the order of its index and ends at the first one whose
    // bytes are not all in the file. The index keeps a size in 30 bits, so a table's size of 2^29
    // or more is negative there, and the demuxer fails on that packet too.
    const int entries = avformat_index_get_entries_count (stream);

    for (int i = 0; i < entries; ++i)
    {
        const auto* entry = avformat_index_get_entry (stream, i);

        if (entry != nullptr && (entry->pos < 0 || entry->size < 0 || entry->pos + entry->size > fileSize))
            return entry->timestamp;
    }

    return AV_NOPTS_VALUE;
}

juce::int64 FfmpegSource::Impl::endOfPackets (const juce::File& file, Container container) const
{
    // A demuxer of its own reads every packet (no decoding), so the one that decodes stays
    // where opening left it.
    Impl pass;

    if (! pass.openFormat (file, container))
        return AV_NOPTS_VALUE;

    juce::int64 end = AV_NOPTS_VALUE;

    while (av_read_frame (pass.format.get(), pass.packet.get()) >= 0)
    {
        const auto& p = *pass.packet;
        const auto time = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;

        if (p.stream_index == pass.stream->index && time != AV_NOPTS_VALUE)
            end = end == AV_NOPTS_VALUE ? time + p.duration : juce::jmax (end, (juce::int64) (time + p.duration));

        av_packet_unref (pass.packet.get());
    }

    return end;
}

bool FfmpegSource::Impl::prepareConverter()
{
    if (converter != nullptr && inFormat == frame->format && inRate == frame->sample_rate
        && av_channel_layout_compare (&inLayout, &frame->ch_layout) == 0)
        return true;

    // The input side follows the frames; a stream that changes its layout is remixed to
    // the channel count it opened with.
    AVChannelLayout outLayout {};
    av_channel_layout_default (&outLayout, channels);
    SwrContext* raw = nullptr;
    const auto ok = swr_alloc_set_opts2 (&raw, &outLayout, AV_SAMPLE_FMT_FLT, sampleRate, &frame->ch_layout,
                                         (AVSampleFormat) frame->format, frame->sample_rate, 0, nullptr)
                        >= 0
                    && swr_init (raw) >= 0;
    converter.reset (raw);
    av_channel_layout_uninit (&outLayout);
    av_channel_layout_uninit (&inLayout);

    if (! ok || av_channel_layout_copy (&inLayout, &frame->ch_layout) < 0)
    {
        converter.reset();
        return false;
    }

    inFormat = frame->format;
    inRate = frame->sample_rate;
    return true;
}

bool FfmpegSource::Impl::convert (Block& block)
{
    if (frame->nb_samples <= 0 || frame->ch_layout.nb_channels <= 0 || frame->sample_rate <= 0)
        return false;

    if (! prepareConverter())
        return false;

    const int capacity = swr_get_out_samples (converter.get(), frame->nb_samples);

    if (capacity <= 0)
        return false;

    samples.resize ((size_t) capacity * (size_t) channels);
    auto* out = reinterpret_cast<uint8_t*> (samples.data());
    const int frames = swr_convert (converter.get(), &out, capacity, const_cast<const uint8_t**> (frame->extended_data),
                                    frame->nb_samples);

    if (frames <= 0)
        return false;

    const auto stamp = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;

    block.interleaved = samples.data();
    block.frames = frames;
    // Time stamps count from the stream's start, where the first decoded sample is (an MP3's
    // encoder delay is skipped by the decoder and shifts the stream's start by as much).
    block.timestamp = stamp != AV_NOPTS_VALUE ? av_rescale_q (stamp - startTime, timeBase, hundredNanoseconds)
                                              : nextTimestamp;
    nextTimestamp = block.timestamp + (juce::int64) frames * 10000000 / sampleRate;
    return true;
}

FfmpegSource::Status FfmpegSource::Impl::decodeNext()
{
    for (;;)
    {
        const auto received = avcodec_receive_frame (codec.get(), frame.get());

        if (received >= 0)
            return Status::block;

        if (received == AVERROR_EOF)
            return Status::endOfStream;

        if (received != AVERROR (EAGAIN))
            return Status::failed;

        if (flushed)
            return Status::endOfStream;

        const auto demuxed = readPacket();

        if (demuxed < 0)
        {
            // End of data or a read error: let the decoder give what it still holds.
            flushed = true;
            avcodec_send_packet (codec.get(), nullptr);
            continue;
        }

        if (demuxed > 0)
        {
            // A damaged packet is skipped; decoding goes on with the next one.
            avcodec_send_packet (codec.get(), packet.get());
        }

        av_packet_unref (packet.get());
    }
}

int FfmpegSource::Impl::readPacket()
{
    if (own != nullptr)
        return readOwnPacket();

    if (av_read_frame (format.get(), packet.get()) < 0)
        return -1;

    // The part of an MPEG-4 packet that a file cut short still holds is not a packet; the
    // length ends before it, and our own demuxer leaves it out too.
    if (dropPartialPackets && (packet->flags & AV_PKT_FLAG_CORRUPT) != 0)
        return 0;

    return packet->stream_index == stream->index ? 1 : 0;
}

int FfmpegSource::Impl::readOwnPacket()
{
    // The packet as FFmpeg's demuxer makes it: padded bytes, equal time stamps, every
    // packet a key frame, the discard mark and the start trim as side data.
    Mp4Demuxer::Packet p;

    if (! own->nextPacket (p) || av_new_packet (packet.get(), p.size) < 0)
        return -1;

    if (! own->readPacketData (p, packet->data))
    {
        av_packet_unref (packet.get());
        return -1;
    }

    packet->pts = packet->dts = p.pts;
    packet->duration = p.duration;
    packet->pos = p.position;
    packet->flags = AV_PKT_FLAG_KEY | (p.discard ? AV_PKT_FLAG_DISCARD : 0);

    if (p.skipSamples > 0)
    {
        auto* side = av_packet_new_side_data (packet.get(), AV_PKT_DATA_SKIP_SAMPLES, 10);

        if (side == nullptr)
        {
            av_packet_unref (packet.get());
            return -1;
        }

        AV_WL32 (side, (uint32_t) p.skipSamples);
        AV_WL32 (side + 4, 0);
    }

    return 1;
}

//==============================================================================
FfmpegSource::FfmpegSource (std::unique_ptr<Impl> i)
    : impl (std::move (i))
{
}
FfmpegSource::~FfmpegSource() = default;

std::unique_ptr<FfmpegSource> FfmpegSource::open (const juce::File& file, Container container)
{
    return open (file, container, defaultDemuxer.load());
}

std::unique_ptr<FfmpegSource> FfmpegSource::open (const juce::File& file, Container container, Demuxer demuxer)
{
    silenceFfmpegOnce();

    if (! file.existsAsFile())
        return {};

    if (container == Container::mpeg4 && demuxer != Demuxer::libavformat)
    {
        auto impl = std::make_unique<Impl>();

        if (impl->openOwn (file) && impl->openOwnDecoder())
            return std::unique_ptr<FfmpegSource> (new FfmpegSource (std::move (impl)));

        if (demuxer == Demuxer::own)
            return {};
    }

    auto impl = std::make_unique<Impl>();

    if (! impl->openFormat (file, container) || ! impl->openDecoder (container))
        return {};

    impl->keepToPresentAudio (file, container);

    return std::unique_ptr<FfmpegSource> (new FfmpegSource (std::move (impl)));
}

void FfmpegSource::setDefaultDemuxer (Demuxer demuxer) { defaultDemuxer = demuxer; }
bool FfmpegSource::usesOwnDemuxer() const noexcept { return impl->own != nullptr; }

int FfmpegSource::getSampleRate() const noexcept { return impl->sampleRate; }
int FfmpegSource::getNumChannels() const noexcept { return impl->channels; }
juce::int64 FfmpegSource::getDuration() const noexcept { return impl->duration; }

FfmpegSource::Status FfmpegSource::read (Block& block)
{
    block = {};

    for (;;)
    {
        const auto status = impl->decodeNext();

        if (status != Status::block)
            return status;

        const bool converted = impl->convert (block);
        av_frame_unref (impl->frame.get());

        if (converted)
            return Status::block;
    }
}

bool FfmpegSource::setPosition (juce::int64 time)
{
    // The decoders need a few frames after a jump before their output is exact again, so
    // the stream is entered a little early; the reader drops what comes before the wanted frame.
    constexpr juce::int64 preroll = 2000000; // 200 ms
    const auto target = impl->startTime
                        + av_rescale_q (juce::jmax ((juce::int64) 0, time - preroll), hundredNanoseconds,
                                        impl->timeBase);

    if (impl->own != nullptr)
        impl->own->seek (target);
    else if (av_seek_frame (impl->format.get(), impl->stream->index, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;

    avcodec_flush_buffers (impl->codec.get());
    impl->flushed = false;
    impl->nextTimestamp = juce::jmax ((juce::int64) 0, time - preroll);
    return true;
}
} // namespace Lectomat::Platform
