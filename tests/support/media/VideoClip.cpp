/*
 * Encodes a list of solid colours as MPEG-4 video in an MP4 file through FFmpeg. Each colour fills
 * an RGB buffer, is converted to YUV 4:2:0 and goes to the encoder with its index as timestamp;
 * the finished packets are then drained into the file. A null frame flushes the encoder before the
 * trailer is written. One Writer on the stack owns the FFmpeg handles, so an exception at any step
 * still frees them.
 */
#include "tests/support/media/VideoClip.h"

#include <random>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace testing_support {

namespace {

void Check(int rc, const char* what) {
    // Only negative codes are failures; avformat_write_header, for one, may return a positive
    // value on success.
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

// Everything one write holds, freed on every way out.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    // Belongs to format and is freed with it, so the destructor leaves it alone.
    AVStream* stream = nullptr;
    ~Writer() {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        // The file handle hangs off format, so it is closed before format is freed.
        if (format && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
        avformat_free_context(format);
    }
    void Drain() {
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants another frame, EOF that it has been flushed; both end
            // this round without an error.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            Check(rc, "encode");
            // Writing the header may change the stream's time base, so packet times are converted
            // from the encoder's units of 1/fps.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            Check(av_interleaved_write_frame(format, packet), "write packet");
        }
    }
};

}  // namespace

void WriteVideoClip(const std::filesystem::path& file, const VideoClipSpec& spec) {
    Writer w;
    const std::string path = file.string();
    Check(avformat_alloc_output_context2(&w.format, nullptr, "mp4", path.c_str()), "output");
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!encoder) throw std::runtime_error("no MPEG-4 encoder");
    w.stream = avformat_new_stream(w.format, nullptr);
    w.codec = avcodec_alloc_context3(encoder);
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.stream || !w.codec || !w.frame || !w.packet) throw std::runtime_error("out of memory");
    w.codec->width = spec.width;
    w.codec->height = spec.height;
    // One tick per frame: at 10 fps, frame 3 has timestamp 3 and is shown at 0.3 s.
    w.codec->time_base = AVRational{1, spec.fps};
    w.codec->framerate = AVRational{spec.fps, 1};
    w.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    w.codec->gop_size = 4;
    w.codec->max_b_frames = 0;
    w.codec->thread_count = 1;
    // Holds the quantiser at 2 instead of aiming for a bit rate.
    w.codec->flags |= AV_CODEC_FLAG_QSCALE;
    w.codec->global_quality = FF_QP2LAMBDA * 2;
    // Has to be set before avcodec_open2, which then puts the codec headers into the context; the
    // stream parameters copied below carry them to the container.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(w.codec, encoder, nullptr), "open encoder");
    Check(avcodec_parameters_from_context(w.stream->codecpar, w.codec), "stream parameters");
    w.stream->time_base = w.codec->time_base;
    w.stream->avg_frame_rate = w.codec->framerate;
    Check(avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
    Check(avformat_write_header(w.format, nullptr), "header");

    w.frame->format = AV_PIX_FMT_YUV420P;
    w.frame->width = spec.width;
    w.frame->height = spec.height;
    Check(av_frame_get_buffer(w.frame, 0), "frame buffer");
    w.scaler = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!w.scaler) throw std::runtime_error("no colour conversion");
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(spec.width * spec.height) * 3);
    std::minstd_rand random(7);
    for (std::size_t i = 0; i < spec.frames.size(); ++i) {
        for (std::size_t p = 0; p < rgb.size(); p += 3)
            for (std::size_t c = 0; c < 3; ++c) rgb[p + c] = spec.frames[i][c];
        // Flips only the low six bits, so 220 lands between 192 and 255; the fixed seed gives the
        // same noise on every run.
        if (spec.noise)
            for (auto& v : rgb) v = static_cast<std::uint8_t>(v ^ (random() & 0x3f));
        // The encoder may still hold a reference to the previous frame's buffer; without this, the
        // conversion could overwrite it.
        Check(av_frame_make_writable(w.frame), "frame writable");
        const std::uint8_t* src[1] = {rgb.data()};
        const int stride[1] = {spec.width * 3};
        sws_scale(w.scaler, src, stride, 0, spec.height, w.frame->data, w.frame->linesize);
        w.frame->pts = static_cast<std::int64_t>(i);
        Check(avcodec_send_frame(w.codec, w.frame), "send frame");
        w.Drain();
    }
    Check(avcodec_send_frame(w.codec, nullptr), "flush");
    w.Drain();
    Check(av_write_trailer(w.format), "trailer");
}

std::vector<Rgb> DistinctColours(int count) {
    static constexpr Rgb palette[] = {
        {220, 30, 30},  {30, 200, 40},   {40, 60, 220}, {230, 220, 40}, {200, 40, 200},
        {40, 210, 210}, {250, 250, 250}, {20, 20, 20},  {250, 140, 20}, {120, 120, 120}};
    std::vector<Rgb> out;
    // The palette wraps after ten entries: a count of 12 gives all ten and then the first two
    // again.
    for (int i = 0; i < count; ++i) out.push_back(palette[static_cast<std::size_t>(i) % 10]);
    return out;
}

}  // namespace testing_support
