// FFmpeg's libraries are opened when a file first needs them, not when the program starts:
// Debian's libavformat and libavcodec bring some 130 shared libraries with them, and
// loading those took most of the program's start-up. The FFmpeg functions the engine calls
// are defined here, each forwarding to the library's own, found with dlsym. Without the
// libraries every call fails as FFmpeg's own calls fail (an error code or no object), so a
// file that needs them is reported unreadable.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

#include <dlfcn.h>

namespace
{
// The order counts: Libraries opens them from first to last and uses these values to index both
// its names and its handles, and libraryCount sizes the two arrays.
enum Library
{
    avutil,
    swresample,
    avcodec,
    avformat,
    libraryCount
};

// There is no destructor and nothing calls dlclose, so the function pointers that the forwarders
// cache stay valid until the process ends.
struct Libraries
{
    Libraries()
    {
        // Each after the ones it needs; the sonames the headers were written for.
        const char* const names[libraryCount] = {"libavutil.so." AV_STRINGIFY (LIBAVUTIL_VERSION_MAJOR),
                                                 "libswresample.so." AV_STRINGIFY (LIBSWRESAMPLE_VERSION_MAJOR),
                                                 "libavcodec.so." AV_STRINGIFY (LIBAVCODEC_VERSION_MAJOR),
                                                 "libavformat.so." AV_STRINGIFY (LIBAVFORMAT_VERSION_MAJOR)};

        // A library that fails to open leaves null in its slot and the loop goes on, so the
        // forwarders of one library can work while those of another fail. RTLD_LAZY leaves the
        // binding of functions to their first call.
        for (int i = 0; i < libraryCount; ++i)
            handles[i] = dlopen (names[i], RTLD_LAZY | RTLD_LOCAL);
    }

    void* handles[libraryCount] {};
};

// Gives null when the library did not open or lacks the symbol. dlsym with a handle searches that
// library and those it depends on, not this program, so a forwarder does not find itself under the
// same name.
template <typename Function>
Function find (Library library, const char* name)
{
    // Being in a template, this static exists once per Function type. For a library already open
    // dlopen returns the same handle and counts one more reference, so all copies agree.
    static const Libraries libraries; // opened once, by the first thread that gets here
    auto* handle = libraries.handles[library];
    return handle != nullptr ? reinterpret_cast<Function> (dlsym (handle, name)) : nullptr;
}

// AVERROR makes the code negative (ENOSYS is 38 on Linux, so -38), which callers that test for a
// result below 0 take as a failure.
constexpr int unavailable = AVERROR (ENOSYS);
} // namespace

// The forwarders: `f` is the library's function, or null without the library.
#define LECTOMAT_FFMPEG(library, name) static const auto f = find<decltype (&::name)> (library, #name)

//==============================================================================
void av_log_set_level (int level)
{
    // FfmpegSource::open reaches this call before its other FFmpeg calls, so the libraries are
    // normally loaded here. Here and in each forwarder f is looked up on the first call and then
    // kept, a null too, so a library installed later is not noticed until the program restarts.
    LECTOMAT_FFMPEG (avutil, av_log_set_level);
    if (f != nullptr)
        f (level);
}

// openOwnDecoder stores this memory as a decoder's extradata, which avcodec_parameters_free later
// releases, so it has to come from FFmpeg's own allocator.
void* av_mallocz (size_t size)
{
    LECTOMAT_FFMPEG (avutil, av_mallocz);
    return f != nullptr ? f (size) : nullptr;
}

// The result has no room for an error, so 0 stands in. takeDuration uses it as the upper limit and
// would cut the duration to 0.
int64_t av_rescale (int64_t a, int64_t b, int64_t c)
{
    LECTOMAT_FFMPEG (avutil, av_rescale);
    return f != nullptr ? f (a, b, c) : 0;
}

int64_t av_rescale_q (int64_t a, AVRational bq, AVRational cq)
{
    LECTOMAT_FFMPEG (avutil, av_rescale_q);
    return f != nullptr ? f (a, bq, cq) : 0;
}

// Without the library *pm is left as it was, so a Dictionary keeps its null entries.
int av_dict_set (AVDictionary** pm, const char* key, const char* value, int flags)
{
    LECTOMAT_FFMPEG (avutil, av_dict_set);
    return f != nullptr ? f (pm, key, value, flags) : unavailable;
}

void av_dict_free (AVDictionary** m)
{
    LECTOMAT_FFMPEG (avutil, av_dict_free);
    if (f != nullptr)
        f (m);
}

AVFrame* av_frame_alloc (void)
{
    LECTOMAT_FFMPEG (avutil, av_frame_alloc);
    return f != nullptr ? f() : nullptr;
}

// Without the library av_frame_alloc gave no frame, so there is nothing to release. The same holds
// for the other free functions here.
void av_frame_free (AVFrame** frame)
{
    LECTOMAT_FFMPEG (avutil, av_frame_free);
    if (f != nullptr)
        f (frame);
}

void av_frame_unref (AVFrame* frame)
{
    LECTOMAT_FFMPEG (avutil, av_frame_unref);
    if (f != nullptr)
        f (frame);
}

// Without the library the layout is left untouched, so callers have to pass one that is already
// initialised, as prepareConverter does with {}.
void av_channel_layout_default (AVChannelLayout* ch_layout, int nb_channels)
{
    LECTOMAT_FFMPEG (avutil, av_channel_layout_default);
    if (f != nullptr)
        f (ch_layout, nb_channels);
}

void av_channel_layout_uninit (AVChannelLayout* channel_layout)
{
    LECTOMAT_FFMPEG (avutil, av_channel_layout_uninit);
    if (f != nullptr)
        f (channel_layout);
}

int av_channel_layout_copy (AVChannelLayout* dst, const AVChannelLayout* src)
{
    LECTOMAT_FFMPEG (avutil, av_channel_layout_copy);
    return f != nullptr ? f (dst, src) : unavailable;
}

// FFmpeg returns 0 for equal layouts, 1 for different ones and a negative error. The fallback is
// not 0, so prepareConverter never takes it for a match.
int av_channel_layout_compare (const AVChannelLayout* chl, const AVChannelLayout* chl1)
{
    LECTOMAT_FFMPEG (avutil, av_channel_layout_compare);
    return f != nullptr ? f (chl, chl1) : unavailable;
}

//==============================================================================
int swr_alloc_set_opts2 (SwrContext** ps, AVChannelLayout* out_ch_layout, AVSampleFormat out_sample_fmt,
                         int out_sample_rate, AVChannelLayout* in_ch_layout, AVSampleFormat in_sample_fmt,
                         int in_sample_rate, int log_offset, void* log_ctx)
{
    // Without the library *ps keeps the caller's null, and the negative result stops
    // prepareConverter before it calls swr_init.
    LECTOMAT_FFMPEG (swresample, swr_alloc_set_opts2);
    return f != nullptr ? f (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt,
                             in_sample_rate, log_offset, log_ctx)
                        : unavailable;
}

int swr_init (SwrContext* s)
{
    LECTOMAT_FFMPEG (swresample, swr_init);
    return f != nullptr ? f (s) : unavailable;
}

// The result is an upper bound that convert uses to size its buffer; it rejects 0 and below first,
// so an error code never becomes a size.
int swr_get_out_samples (SwrContext* s, int in_samples)
{
    LECTOMAT_FFMPEG (swresample, swr_get_out_samples);
    return f != nullptr ? f (s, in_samples) : unavailable;
}

int swr_convert (SwrContext* s, uint8_t** out, int out_count, const uint8_t** in, int in_count)
{
    LECTOMAT_FFMPEG (swresample, swr_convert);
    return f != nullptr ? f (s, out, out_count, in, in_count) : unavailable;
}

void swr_free (SwrContext** s)
{
    LECTOMAT_FFMPEG (swresample, swr_free);
    if (f != nullptr)
        f (s);
}

//==============================================================================
const AVCodec* avcodec_find_decoder (AVCodecID id)
{
    LECTOMAT_FFMPEG (avcodec, avcodec_find_decoder);
    return f != nullptr ? f (id) : nullptr;
}

AVCodecContext* avcodec_alloc_context3 (const AVCodec* codec)
{
    LECTOMAT_FFMPEG (avcodec, avcodec_alloc_context3);
    return f != nullptr ? f (codec) : nullptr;
}

void avcodec_free_context (AVCodecContext** avctx)
{
    LECTOMAT_FFMPEG (avcodec, avcodec_free_context);
    if (f != nullptr)
        f (avctx);
}

int avcodec_parameters_to_context (AVCodecContext* codec, const AVCodecParameters* par)
{
    LECTOMAT_FFMPEG (avcodec, avcodec_parameters_to_context);
    return f != nullptr ? f (codec, par) : unavailable;
}

AVCodecParameters* avcodec_parameters_alloc (void)
{
    LECTOMAT_FFMPEG (avcodec, avcodec_parameters_alloc);
    return f != nullptr ? f() : nullptr;
}

void avcodec_parameters_free (AVCodecParameters** par)
{
    LECTOMAT_FFMPEG (avcodec, avcodec_parameters_free);
    if (f != nullptr)
        f (par);
}

int avcodec_open2 (AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options)
{
    LECTOMAT_FFMPEG (avcodec, avcodec_open2);
    return f != nullptr ? f (avctx, codec, options) : unavailable;
}

// A null avpkt is passed on as it is: it tells the decoder that no more data comes and that it
// should give out the frames it still holds.
int avcodec_send_packet (AVCodecContext* avctx, const AVPacket* avpkt)
{
    LECTOMAT_FFMPEG (avcodec, avcodec_send_packet);
    return f != nullptr ? f (avctx, avpkt) : unavailable;
}

// The fallback must differ from AVERROR (EAGAIN) and AVERROR_EOF: decodeNext answers the first by
// reading another packet and the second as a normal end, while any other error becomes
// Status::failed.
int avcodec_receive_frame (AVCodecContext* avctx, AVFrame* frame)
{
    LECTOMAT_FFMPEG (avcodec, avcodec_receive_frame);
    return f != nullptr ? f (avctx, frame) : unavailable;
}

void avcodec_flush_buffers (AVCodecContext* avctx)
{
    LECTOMAT_FFMPEG (avcodec, avcodec_flush_buffers);
    if (f != nullptr)
        f (avctx);
}

AVPacket* av_packet_alloc (void)
{
    LECTOMAT_FFMPEG (avcodec, av_packet_alloc);
    return f != nullptr ? f() : nullptr;
}

void av_packet_free (AVPacket** pkt)
{
    LECTOMAT_FFMPEG (avcodec, av_packet_free);
    if (f != nullptr)
        f (pkt);
}

void av_packet_unref (AVPacket* pkt)
{
    LECTOMAT_FFMPEG (avcodec, av_packet_unref);
    if (f != nullptr)
        f (pkt);
}

// On failure readOwnPacket returns before it reads file data into the packet's buffer.
int av_new_packet (AVPacket* pkt, int size)
{
    LECTOMAT_FFMPEG (avcodec, av_new_packet);
    return f != nullptr ? f (pkt, size) : unavailable;
}

uint8_t* av_packet_new_side_data (AVPacket* pkt, AVPacketSideDataType type, size_t size)
{
    LECTOMAT_FFMPEG (avcodec, av_packet_new_side_data);
    return f != nullptr ? f (pkt, type, size) : nullptr;
}

//==============================================================================
const AVInputFormat* av_find_input_format (const char* short_name)
{
    LECTOMAT_FFMPEG (avformat, av_find_input_format);
    return f != nullptr ? f (short_name) : nullptr;
}

int avformat_open_input (AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options)
{
    LECTOMAT_FFMPEG (avformat, avformat_open_input);
    return f != nullptr ? f (ps, url, fmt, options) : unavailable;
}

int avformat_find_stream_info (AVFormatContext* ic, AVDictionary** options)
{
    LECTOMAT_FFMPEG (avformat, avformat_find_stream_info);
    return f != nullptr ? f (ic, options) : unavailable;
}

void avformat_close_input (AVFormatContext** s)
{
    LECTOMAT_FFMPEG (avformat, avformat_close_input);
    if (f != nullptr)
        f (s);
}

// Callers take any negative result as the end of the packets, so the loop in endOfPackets stops on
// the fallback too.
int av_read_frame (AVFormatContext* s, AVPacket* pkt)
{
    LECTOMAT_FFMPEG (avformat, av_read_frame);
    return f != nullptr ? f (s, pkt) : unavailable;
}

int av_seek_frame (AVFormatContext* s, int stream_index, int64_t timestamp, int flags)
{
    LECTOMAT_FFMPEG (avformat, av_seek_frame);
    return f != nullptr ? f (s, stream_index, timestamp, flags) : unavailable;
}

// A count of 0 rather than an error code: endOfIndexInFile then visits no entry and reports no
// end, which leaves the duration as it was.
int avformat_index_get_entries_count (const AVStream* st)
{
    LECTOMAT_FFMPEG (avformat, avformat_index_get_entries_count);
    return f != nullptr ? f (st) : 0;
}

const AVIndexEntry* avformat_index_get_entry (AVStream* st, int idx)
{
    LECTOMAT_FFMPEG (avformat, avformat_index_get_entry);
    return f != nullptr ? f (st, idx) : nullptr;
}

// The int error code widens to a negative int64_t. takeDuration counts a negative size as 0, which
// limits the duration to 0.
int64_t avio_size (AVIOContext* s)
{
    LECTOMAT_FFMPEG (avformat, avio_size);
    return f != nullptr ? f (s) : unavailable;
}
