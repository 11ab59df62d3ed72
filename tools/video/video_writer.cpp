// MP4 (H.264) and WebM (VP9 with alpha) through the ffmpeg libraries, built
// as a library of its own that the command opens only when it writes a video:
// ffmpeg's libraries cost every other run of the command about 27 MiB of
// resident memory just by being mapped and relocated at start-up.
#include <new>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "output_file.h"
#include "video_library.h"

namespace brixtool {

namespace {

// Encodes pictures into MP4 or WebM through an OutputFile: the first add starts the muxer and
// encoder, each add converts one picture and sends it, and finish drains the encoder, writes the
// trailer and commits the file.
class VideoWriter : public AnimationWriter {
public:
    VideoWriter(std::string path, uint32_t width, uint32_t height, VideoOptions options)
        : mFile(path), mPath(std::move(path)), mWidth(width), mHeight(height), mOptions(options)
    {}
    ~VideoWriter() override
    {
        // The muxer's file is closed before its context is freed; mFile's destructor then removes
        // the temporary if commit never ran.
        if (mFormat && mFormat->pb) avio_closep(&mFormat->pb);
        avformat_free_context(mFormat);
        avcodec_free_context(&mCodec);
        av_frame_free(&mFrame);
        av_packet_free(&mPacket);
        sws_freeContext(mScaler);
    }

    bool add(const Picture& picture, uint32_t, std::string* error) override
    {
        // Setup waits for the first picture, so the encoder is configured only when there is a
        // frame to write.
        if (!mFormat && !start(error)) return false;
        // The encoder may still reference the frame buffer from the previous send, so it is made
        // writable before being overwritten.
        if (av_frame_make_writable(mFrame) < 0) return fail("out of memory", error);
        // The picture becomes an RGBA byte buffer with 4 bytes per pixel per row, which swscale
        // turns into the encoder's YUV format.
        const std::vector<unsigned char> rgba = toStraightRgba(picture);
        const uint8_t* planes[1] = {rgba.data()};
        const int strides[1] = {int(mWidth * 4)};
        sws_scale(mScaler, planes, strides, 0, int(mHeight), mFrame->data, mFrame->linesize);
        // Presentation times count frames, matching a codec time base of 1 / fps.
        mFrame->pts = mIndex++;
        return send(mFrame, error);
    }

    bool finish(uint32_t, std::string* error) override
    {
        if (!mFormat) return fail("no frames to write", error);
        // A null frame puts the encoder into drain mode, so send writes out every packet still
        // buffered.
        if (!send(nullptr, error)) return false;
        if (av_write_trailer(mFormat) < 0) return fail("cannot finish the file", error);
        // The muxer's file is closed before commit renames or copies the temporary.
        avio_closep(&mFormat->pb);
        return mFile.commit(error);
    }

private:
    bool start(std::string* error)
    {
        // Errors are reported in one line of our own.
        av_log_set_level(AV_LOG_QUIET);
        // The temporary file is claimed first; the muxer writes to its name.
        if (!mFile.open(error)) return false;
        const bool webm = mOptions.webm;
        // The container is chosen by format name, not by the file's extension.
        if (avformat_alloc_output_context2(&mFormat, nullptr, webm ? "webm" : "mp4", nullptr) < 0 || !mFormat)
            return fail("no muxer", error);
        const AVCodec* codec = avcodec_find_encoder_by_name(webm ? "libvpx-vp9" : "libx264");
        if (!codec) return fail(webm ? "no VP9 encoder" : "no H.264 encoder", error);
        AVStream* stream = avformat_new_stream(mFormat, nullptr);
        mCodec = avcodec_alloc_context3(codec);
        if (!stream || !mCodec) return fail("out of memory", error);
        // av_d2q turns frames per second into a fraction with terms at most 100000; 25 gives 25/1,
        // and the codec time base is its inverse, 1/25.
        const AVRational rate = av_d2q(mOptions.fps, 100000);
        mCodec->width = int(mWidth);
        mCodec->height = int(mHeight);
        mCodec->time_base = av_inv_q(rate);
        mCodec->framerate = rate;
        mCodec->gop_size = 60;
        mCodec->thread_count = 0; // as many as the machine has
        // WebM uses a YUV format with an alpha plane so transparency survives; the MP4 format
        // carries none.
        mCodec->pix_fmt = webm ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
        // Containers that want codec headers up front get them as global extradata instead of
        // inside the stream.
        if (mFormat->oformat->flags & AVFMT_GLOBALHEADER) mCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* settings = nullptr;
        if (webm) {
            // A crf with a bitrate of 0 asks VP9 for constant quality; row-mt lets it encode rows
            // on several threads.
            av_dict_set(&settings, "crf", "32", 0);
            av_dict_set(&settings, "b", "0", 0);
            av_dict_set(&settings, "deadline", "good", 0);
            av_dict_set(&settings, "cpu-used", "4", 0);
            av_dict_set(&settings, "row-mt", "1", 0);
        } else {
            av_dict_set(&settings, "crf", "20", 0);
            av_dict_set(&settings, "preset", "fast", 0);
        }
        // avcodec_open2 removes the options it consumed from settings; any left over are freed
        // right after.
        const int opened = avcodec_open2(mCodec, codec, &settings);
        av_dict_free(&settings);
        if (opened < 0) return fail("cannot start the encoder", error);
        if (avcodec_parameters_from_context(stream->codecpar, mCodec) < 0)
            return fail("cannot start the encoder", error);
        // The muxer may change the stream's time base while writing the header, which is why send
        // rescales every packet.
        stream->time_base = mCodec->time_base;
        stream->avg_frame_rate = rate;
        // The muxer writes to the temporary name mFile created, never to the target itself.
        if (avio_open(&mFormat->pb, mFile.temporaryPath().c_str(), AVIO_FLAG_WRITE) < 0)
            return fail("cannot open the file", error);
        if (avformat_write_header(mFormat, nullptr) < 0) return fail("cannot write the header", error);
        mStream = stream;

        mFrame = av_frame_alloc();
        mPacket = av_packet_alloc();
        if (!mFrame || !mPacket) return fail("out of memory", error);
        mFrame->format = mCodec->pix_fmt;
        mFrame->width = mCodec->width;
        mFrame->height = mCodec->height;
        if (av_frame_get_buffer(mFrame, 0) < 0) return fail("out of memory", error);
        // Full-size RGBA becomes the encoder's pixel format at the same dimensions; only the
        // colours are converted.
        mScaler = sws_getContext(int(mWidth), int(mHeight), AV_PIX_FMT_RGBA, int(mWidth), int(mHeight), mCodec->pix_fmt,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!mScaler) return fail("cannot convert the colours", error);
        return true;
    }

    bool send(AVFrame* frame, std::string* error)
    {
        if (avcodec_send_frame(mCodec, frame) < 0) return fail("cannot encode a frame", error);
        for (;;) {
            const int got = avcodec_receive_packet(mCodec, mPacket);
            // EAGAIN means the encoder needs more input and EOF means a drain is complete; both
            // end this round without error.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return fail("cannot encode a frame", error);
            // Packets carry codec time-base stamps and must be moved to the stream's time base
            // before muxing.
            av_packet_rescale_ts(mPacket, mCodec->time_base, mStream->time_base);
            mPacket->stream_index = mStream->index;
            const int written = av_interleaved_write_frame(mFormat, mPacket);
            av_packet_unref(mPacket);
            if (written < 0) return fail("cannot write", error);
        }
    }

    // Every failure becomes a single message naming the output path.
    bool fail(const char* why, std::string* error)
    {
        *error = mPath + ": cannot write the video: " + why;
        return false;
    }

    OutputFile mFile;
    std::string mPath;
    uint32_t mWidth, mHeight;
    VideoOptions mOptions;
    AVFormatContext* mFormat = nullptr;
    AVCodecContext* mCodec = nullptr;
    AVStream* mStream = nullptr;
    AVFrame* mFrame = nullptr;
    AVPacket* mPacket = nullptr;
    SwsContext* mScaler = nullptr;
    int64_t mIndex = 0;
};

} // namespace

} // namespace brixtool

extern "C" __attribute__((visibility("default"))) brixtool::AnimationWriter* brix_open_video_writer(
    const char* path, uint32_t width, uint32_t height, const brixtool::VideoOptions* options)
{
    // The nothrow new returns null instead of throwing when memory runs out, so no exception
    // crosses the C entry point.
    return new (std::nothrow) brixtool::VideoWriter(path, width, height, *options);
}

// The entry point has the type the command calls it through.
static_assert(std::is_same_v<decltype(&brix_open_video_writer), brixtool::OpenVideoWriter>);
