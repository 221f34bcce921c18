#include "engine/platform/FfmpegSource.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <mutex>
#include <vector>

namespace Lectomat::Platform
{
    namespace
    {
        constexpr AVRational hundredNanoseconds { 1, 10000000 };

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
            return container == FfmpegSource::Container::mpeg4 ? "aac,alac,mp3float,mp3"
                                                               : "mp3float,mp3";
        }

        struct FormatCloser { void operator() (AVFormatContext* c) const { avformat_close_input (&c); } };
        struct CodecFreer   { void operator() (AVCodecContext* c) const  { avcodec_free_context (&c); } };
        struct FrameFreer   { void operator() (AVFrame* f) const         { av_frame_free (&f); } };
        struct PacketFreer  { void operator() (AVPacket* p) const        { av_packet_free (&p); } };
        struct SwrFreer     { void operator() (SwrContext* s) const      { swr_free (&s); } };

        struct Dictionary
        {
            ~Dictionary() { av_dict_free (&entries); }
            void set (const char* key, const char* value) { av_dict_set (&entries, key, value, 0); }
            AVDictionary* entries = nullptr;
        };
    }

    struct FfmpegSource::Impl
    {
        std::unique_ptr<AVFormatContext, FormatCloser> format;
        std::unique_ptr<AVCodecContext, CodecFreer> codec;
        std::unique_ptr<AVFrame, FrameFreer> frame { av_frame_alloc() };
        std::unique_ptr<AVPacket, PacketFreer> packet { av_packet_alloc() };
        std::unique_ptr<SwrContext, SwrFreer> converter;
        AVStream* stream = nullptr;
        int sampleRate = 0;
        int channels = 0;
        juce::int64 duration = 0;
        juce::int64 startTime = 0;        // in the stream's time base
        bool flushed = false;             // the demuxer is exhausted and the decoder was told so
        juce::int64 nextTimestamp = 0;    // for frames that carry no time stamp
        std::vector<float> samples;

        bool openFormat (const juce::File& file, Container container);
        bool openDecoder (Container container);
        AVChannelLayout inLayout {};
        int inFormat = -1;
        int inRate = 0;

        ~Impl() { av_channel_layout_uninit (&inLayout); }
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
            options.set ("enable_drefs", "0");   // never follow references to other files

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

        return stream != nullptr && avformat_find_stream_info (format.get(), nullptr) >= 0;
    }

    bool FfmpegSource::Impl::openDecoder (Container container)
    {
        const auto* decoder = avcodec_find_decoder (stream->codecpar->codec_id);

        if (decoder == nullptr || decoder->type != AVMEDIA_TYPE_AUDIO)
            return false;

        codec.reset (avcodec_alloc_context3 (decoder));

        if (codec == nullptr || avcodec_parameters_to_context (codec.get(), stream->codecpar) < 0)
            return false;

        codec->pkt_timebase = stream->time_base;
        codec->thread_count = 1;

        Dictionary options;
        options.set ("codec_whitelist", decodersFor (container));

        if (avcodec_open2 (codec.get(), decoder, &options.entries) < 0)
            return false;

        sampleRate = codec->sample_rate;
        startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        channels = codec->ch_layout.nb_channels;

        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            duration = av_rescale_q (stream->duration, stream->time_base, hundredNanoseconds);
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            duration = av_rescale_q (format->duration, AV_TIME_BASE_Q, hundredNanoseconds);

        // A header may claim any duration; the reader zero-fills up to it. No audio stream
        // of these kinds comes near 1 kbit/s, so a claim beyond that for the file's size is cut.
        const juce::int64 longest = av_rescale (avio_size (format->pb) > 0 ? avio_size (format->pb) : 0, 8 * 10000000LL, 1000);
        duration = juce::jlimit ((juce::int64) 0, longest, duration);

        return sampleRate > 0 && channels > 0;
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
        const auto ok = swr_alloc_set_opts2 (&raw, &outLayout, AV_SAMPLE_FMT_FLT, sampleRate,
                                             &frame->ch_layout, (AVSampleFormat) frame->format,
                                             frame->sample_rate, 0, nullptr) >= 0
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
        const int frames = swr_convert (converter.get(), &out, capacity,
                                        const_cast<const uint8_t**> (frame->extended_data), frame->nb_samples);

        if (frames <= 0)
            return false;

        const auto stamp = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;

        block.interleaved = samples.data();
        block.frames = frames;
        // Time stamps count from the stream's start, where the first decoded sample is (an MP3's
        // encoder delay is skipped by the decoder and shifts the stream's start by as much).
        block.timestamp = stamp != AV_NOPTS_VALUE ? av_rescale_q (stamp - startTime, stream->time_base, hundredNanoseconds)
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

            const auto demuxed = av_read_frame (format.get(), packet.get());

            if (demuxed < 0)
            {
                // End of data or a read error: let the decoder give what it still holds.
                flushed = true;
                avcodec_send_packet (codec.get(), nullptr);
                continue;
            }

            if (packet->stream_index == stream->index)
            {
                // A damaged packet is skipped; decoding goes on with the next one.
                avcodec_send_packet (codec.get(), packet.get());
            }

            av_packet_unref (packet.get());
        }
    }

    //==============================================================================
    FfmpegSource::FfmpegSource (std::unique_ptr<Impl> i) : impl (std::move (i)) {}
    FfmpegSource::~FfmpegSource() = default;

    std::unique_ptr<FfmpegSource> FfmpegSource::open (const juce::File& file, Container container)
    {
        silenceFfmpegOnce();

        if (! file.existsAsFile())
            return {};

        auto impl = std::make_unique<Impl>();

        if (! impl->openFormat (file, container) || ! impl->openDecoder (container))
            return {};

        return std::unique_ptr<FfmpegSource> (new FfmpegSource (std::move (impl)));
    }

    int FfmpegSource::getSampleRate() const noexcept      { return impl->sampleRate; }
    int FfmpegSource::getNumChannels() const noexcept     { return impl->channels; }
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
        constexpr juce::int64 preroll = 2000000;   // 200 ms
        const auto target = impl->startTime
                          + av_rescale_q (juce::jmax ((juce::int64) 0, time - preroll), hundredNanoseconds, impl->stream->time_base);

        if (av_seek_frame (impl->format.get(), impl->stream->index, target, AVSEEK_FLAG_BACKWARD) < 0)
            return false;

        avcodec_flush_buffers (impl->codec.get());
        impl->flushed = false;
        impl->nextTimestamp = juce::jmax ((juce::int64) 0, time - preroll);
        return true;
    }
}
