#include "engine/media/VideoPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/media/FfmpegLibraries.h"

namespace engine {

namespace {

// Frames the decoder may hold ready ahead of the one on screen.
constexpr std::size_t FramesAhead = 4;
// Longest the main thread waits for a frame that is due (a stalled disk, a huge frame); after it
// the frame on screen stays and the player tries again next frame.
constexpr auto FrameWait = std::chrono::seconds(5);
// Tolerance of the frame-due test, so that N / fps computed in floating point shows frame N.
constexpr double DueEpsilon = 1e-6;
// Largest picture decoded or written, a side.
constexpr int MaxSide = 8192;

std::string AvError(const FfmpegLibraries& av, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(code, text, sizeof text);
    return text;
}

// The local path of a URL: a plain path, or "file:" followed by one ("file://" too).
bool LocalPath(const std::string& url, std::string& path, std::string& error) {
    path = url;
    if (url.rfind("file://", 0) == 0)
        path = url.substr(7);
    else if (url.rfind("file:", 0) == 0)
        path = url.substr(5);
    else if (const auto colon = url.find(':'); colon != std::string::npos && colon > 1) {
        // A scheme (a single letter before the colon would be a drive, not a scheme).
        const auto slash = url.find('/');
        if (slash == std::string::npos || colon < slash) {
            error = "only local files can be played";
            return false;
        }
    }
    if (path.empty()) {
        error = "no file given";
        return false;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = "no such file";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "not a regular file";
        return false;
    }
    return true;
}

}  // namespace

// Opens the file and decodes it pass after pass into RGBA frames of the output size, a few
// frames ahead; the main thread takes them in order. A pass ends with an end item carrying its
// frame count; the next pass reopens the file when looping is wanted.
class VideoPlayer::Decoder {
  public:
    struct Item {
        enum Kind { Picture, End, Error } kind = Picture;
        std::int64_t index = 0;  // Picture: index in its pass; End: frames of the pass
        std::vector<std::uint8_t> pixels;
        std::string error;
    };
    struct Info {
        int width = 0;
        int height = 0;
        int outWidth = 0;
        int outHeight = 0;
        double frameRate = 0.0;
        double length = 0.0;  // seconds, as the file states; 0 when it does not
    };

    Decoder(std::string path, int outWidth, int outHeight, bool loop)
        : path_(std::move(path)), outWidth_(outWidth), outHeight_(outHeight), loop_(loop) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Decoder() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
        Close();
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    void SetLooping(bool loop) {
        std::lock_guard lock(mutex_);
        if (loop_ != loop) {
            loop_ = loop;
            changed_.notify_all();
        }
    }

    // Waits until the next item is there (or the wait runs out); nothing when it ran out.
    [[nodiscard]] const Item* Front() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, FrameWait, [this] { return !items_.empty(); });
        return items_.empty() ? nullptr : &items_.front();
    }
    Item Pop() {
        std::lock_guard lock(mutex_);
        Item item = std::move(items_.front());
        items_.pop_front();
        changed_.notify_all();
        return item;
    }
    // Known once the first item is there.
    [[nodiscard]] Info GetInfo() const {
        std::lock_guard lock(mutex_);
        return info_;
    }

  private:
    void Run() {
        std::string error;
        // Opened here, off the main thread, by the first player.
        av_ = FfmpegLibraries::Get(error);
        if (!av_) {
            Push(Item{Item::Error, 0, {}, error});
            return;
        }
        // FFmpeg's own messages would go to standard error; the player reports its failures.
        static std::once_flag quiet;
        std::call_once(quiet, [this] { av_->av_log_set_level(AV_LOG_QUIET); });
        std::int64_t firstPassFrames = -1;
        for (;;) {
            if (!Open(error)) {
                Push(Item{Item::Error, 0, {}, error});
                return;
            }
            std::int64_t frames = 0;
            const bool stopped = !DecodePass(frames);
            Close();
            if (stopped) return;
            if (frames == 0 && firstPassFrames <= 0) {
                Push(Item{Item::Error, 0, {}, "no picture could be decoded"});
                return;
            }
            if (firstPassFrames < 0) firstPassFrames = frames;
            Push(Item{Item::End, frames, {}, {}});
            // The next pass only when looping is wanted; the main thread may still turn it on.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || loop_; });
            if (stop_) return;
        }
    }

    bool Open(std::string& error) {
        AVDictionary* options = nullptr;
        av_->av_dict_set(&options, "protocol_whitelist", "file", 0);
        int rc = av_->avformat_open_input(&format_, path_.c_str(), nullptr, &options);
        av_->av_dict_free(&options);
        if (rc < 0) {
            error = "cannot open: " + AvError(*av_, rc);
            return false;
        }
        if ((rc = av_->avformat_find_stream_info(format_, nullptr)) < 0) {
            error = "cannot read the streams: " + AvError(*av_, rc);
            return false;
        }
        const AVCodec* codec = nullptr;
        stream_ = av_->av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec) {
            error = "no video stream";
            return false;
        }
        AVStream* stream = format_->streams[stream_];
        codec_ = av_->avcodec_alloc_context3(codec);
        if (!codec_ || av_->avcodec_parameters_to_context(codec_, stream->codecpar) < 0) {
            error = "cannot set up the decoder";
            return false;
        }
        // One thread per player: the frames ahead already keep decoding off the main thread.
        codec_->thread_count = 1;
        if ((rc = av_->avcodec_open2(codec_, codec, nullptr)) < 0) {
            error = "cannot open the decoder: " + AvError(*av_, rc);
            return false;
        }
        if (codec_->width <= 0 || codec_->height <= 0 || codec_->width > MaxSide ||
            codec_->height > MaxSide) {
            error = "unsupported picture size";
            return false;
        }
        AVRational rate = stream->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
        double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
        if (!(fps > 0.0 && fps <= 1000.0)) fps = 30.0;
        std::lock_guard lock(mutex_);
        info_.width = codec_->width;
        info_.height = codec_->height;
        info_.outWidth = outWidth_ > 0 ? outWidth_ : codec_->width;
        info_.outHeight = outHeight_ > 0 ? outHeight_ : codec_->height;
        info_.frameRate = fps;
        if (stream->duration > 0 && stream->time_base.den > 0)
            info_.length = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        else if (format_->duration > 0)
            info_.length = static_cast<double>(format_->duration) / AV_TIME_BASE;
        return true;
    }

    void Close() {
        if (!av_) return;
        av_->sws_freeContext(scaler_);
        scaler_ = nullptr;
        av_->avcodec_free_context(&codec_);
        av_->avformat_close_input(&format_);
        stream_ = -1;
    }

    // Decodes one pass; false when told to stop. A read error ends the pass like the end of
    // the file; a packet that does not decode is skipped.
    bool DecodePass(std::int64_t& frames) {
        AVPacket* packet = av_->av_packet_alloc();
        AVFrame* frame = av_->av_frame_alloc();
        // Takes every frame the decoder has ready: 0 for more input, 1 drained, -1 told to stop.
        auto receive = [&]() -> int {
            for (;;) {
                const int rc = av_->avcodec_receive_frame(codec_, frame);
                if (rc == AVERROR(EAGAIN)) return 0;
                if (rc < 0) return 1;
                Item item{Item::Picture, frames, {}, {}};
                const bool converted = Convert(*frame, item.pixels);
                av_->av_frame_unref(frame);
                if (!converted) continue;
                ++frames;
                if (!Push(std::move(item))) return -1;
            }
        };
        int state = 0;
        while (state == 0 && packet && frame) {
            if (av_->av_read_frame(format_, packet) < 0) {
                av_->avcodec_send_packet(codec_, nullptr);
                state = receive();
                if (state == 0) state = 1;
                break;
            }
            if (packet->stream_index == stream_) {
                int rc = 0;
                while ((rc = av_->avcodec_send_packet(codec_, packet)) == AVERROR(EAGAIN) &&
                       (state = receive()) == 0) {
                }
                if (state == 0) state = receive();
                if (state == 1) state = 0;  // one bad packet: go on with the next
            }
            av_->av_packet_unref(packet);
        }
        av_->av_packet_free(&packet);
        av_->av_frame_free(&frame);
        std::lock_guard lock(mutex_);
        return state != -1 && !stop_;
    }

    bool Convert(const AVFrame& frame, std::vector<std::uint8_t>& out) {
        if (frame.width <= 0 || frame.height <= 0) return false;
        int w = 0;
        int h = 0;
        {
            std::lock_guard lock(mutex_);
            w = info_.outWidth;
            h = info_.outHeight;
        }
        scaler_ = av_->sws_getCachedContext(
            scaler_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), w, h,
            AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler_) return false;
        // The scaler writes whole vectors: rows of an aligned stride, and room after the last,
        // in a buffer of its own; the picture is then copied out row by row.
        const std::size_t row = static_cast<std::size_t>(w) * 4;
        const std::size_t stride = (row + ScalerAlign - 1) / ScalerAlign * ScalerAlign;
        scaled_.resize(stride * static_cast<std::size_t>(h) + ScalerAlign);
        std::uint8_t* planes[4] = {scaled_.data(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(stride), 0, 0, 0};
        if (av_->sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, strides) !=
            h)
            return false;
        out.resize(row * static_cast<std::size_t>(h));
        for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y)
            std::memcpy(out.data() + y * row, scaled_.data() + y * stride, row);
        return true;
    }

    // Waits for room, then queues; false when told to stop.
    bool Push(Item item) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || items_.size() < FramesAhead; });
        if (stop_) return false;
        items_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }

    const std::string path_;
    const int outWidth_;
    const int outHeight_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> items_;
    Info info_;
    bool loop_;
    bool stop_ = false;
    // Decoding thread only.
    const FfmpegLibraries* av_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwsContext* scaler_ = nullptr;
    // What the scaler writes into (aligned rows with room after the last).
    static constexpr std::size_t ScalerAlign = 64;
    std::vector<std::uint8_t> scaled_;
    int stream_ = -1;
    std::thread thread_;  // last: starts once everything above is set
};

VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::SetUrl(std::string url) {
    const bool wasPlaying = playing_;
    Stop();
    url_ = std::move(url);
    frameCount_ = 0;
    frameRate_ = 0.0;
    statedLength_ = 0.0;
    if (wasPlaying) Play();
}

void VideoPlayer::SetTargetTexture(std::shared_ptr<Texture> texture) {
    target_ = std::move(texture);
}

void VideoPlayer::Play() {
    if (paused_) {
        paused_ = false;
        passStart_ += GetEngine().GetTime().UnscaledTime() - pausedAt_;
        return;
    }
    if (playing_) return;
    Stop();
    lastError_.clear();
    if (!target_) {
        target_ = std::make_shared<Texture>();
        target_->name = Owner().Name() + " video";
    }
    std::string path;
    playing_ = true;
    // A failure is reported at the next update, never inside the call.
    if (!LocalPath(url_, path, pendingError_)) return;
    if (target_->width > MaxSide || target_->height > MaxSide) {
        pendingError_ = "the target texture is larger than " + std::to_string(MaxSide) + " a side";
        return;
    }
    decoder_ = std::make_unique<Decoder>(path, target_->width, target_->height, isLooping);
}

void VideoPlayer::Pause() {
    if (!playing_ || paused_) return;
    paused_ = true;
    pausedAt_ = GetEngine().GetTime().UnscaledTime();
}

void VideoPlayer::Stop() {
    decoder_.reset();
    pendingError_.clear();
    ++playback_;
    playing_ = false;
    paused_ = false;
    prepared_ = false;
    started_ = false;
    frame_ = -1;
    passes_ = 0;
}

double VideoPlayer::Length() const noexcept {
    if (frameCount_ > 0 && frameRate_ > 0) return static_cast<double>(frameCount_) / frameRate_;
    return statedLength_;
}

double VideoPlayer::Time() const {
    if (!started_) return 0.0;
    const double now = paused_ ? pausedAt_ : GetEngine().GetTime().UnscaledTime();
    return std::max(0.0, now - passStart_);
}

void VideoPlayer::OnStart() {
    awake_ = true;
    if (playOnAwake && !url_.empty() && !playing_) Play();
}

void VideoPlayer::OnEnable() {
    // Enabled again (its object shown again): it starts over, as on its first frame.
    if (awake_ && playOnAwake && !url_.empty() && !playing_) Play();
}

void VideoPlayer::OnDisable() {
    Stop();
}

void VideoPlayer::OnDestroy() {
    Stop();
}

void VideoPlayer::Fail(const std::string& reason) {
    lastError_ = reason;
    GetEngine().Log().Error("VideoPlayer: cannot play '" + url_ + "': " + reason, &Owner());
    Stop();
    errorReceived.Raise(*this, reason);
    loopPointReached.Raise(*this);
}

void VideoPlayer::EndPass(std::int64_t frames) {
    frameCount_ = frames;
    ++passes_;
    // Handlers may stop the player, change the URL or turn looping on or off.
    loopPointReached.Raise(*this);
}

void VideoPlayer::OnUpdate() {
    if (!playing_ || paused_) return;
    if (!pendingError_.empty()) {
        Fail(std::exchange(pendingError_, {}));
        return;
    }
    if (!decoder_) return;
    decoder_->SetLooping(isLooping);
    const double now = GetEngine().GetTime().UnscaledTime();
    if (!started_) {
        started_ = true;
        passStart_ = now;
    }
    for (;;) {
        if (!decoder_) return;
        const double elapsed = now - passStart_;
        const auto due =
            frameRate_ > 0
                ? static_cast<std::int64_t>(std::floor(elapsed * frameRate_ + DueEpsilon))
                : 0;
        // The next item can only be due when its index is; no wait otherwise.
        if (prepared_ && frame_ + 1 > due) break;
        const Decoder::Item* front = decoder_->Front();
        if (!front) break;
        if (front->kind == Decoder::Item::Error) {
            Fail(std::string(front->error));  // the item goes with the decoder
            return;
        }
        if (!prepared_) {
            const auto info = decoder_->GetInfo();
            frameRate_ = info.frameRate;
            statedLength_ = info.length;
            width_ = info.width;
            height_ = info.height;
        }
        if (front->kind == Decoder::Item::End) {
            if (due < front->index) break;  // the last frame stays until its time is up
            const std::int64_t frames = decoder_->Pop().index;
            passStart_ += static_cast<double>(frames) / frameRate_;
            const auto playback = playback_;
            EndPass(frames);
            if (playback != playback_) {
                // The handler started another file: its first frame shows in this frame too
                // (once, so a handler that keeps restarting a file that fails cannot spin).
                if (playing_ && !restarting_) {
                    restarting_ = true;
                    OnUpdate();
                    restarting_ = false;
                }
                return;
            }
            if (!playing_ || !decoder_) return;
            if (!isLooping) {
                // Stopped on the last frame; the texture and Frame() keep it.
                decoder_.reset();
                playing_ = false;
                return;
            }
            frame_ = -1;
            decoder_->SetLooping(true);
            continue;
        }
        if (front->index > due) break;
        // Frames passed over are written too (a swap of buffers): the last one before an end
        // is on screen however slow the engine's frames are.
        auto item = decoder_->Pop();
        Show(item.pixels, item.index);
        if (!prepared_) {
            prepared_ = true;
            prepareCompleted.Raise(*this);
            break;  // the first frame of a playback is shown at once
        }
    }
}

void VideoPlayer::Show(std::vector<std::uint8_t>& pixels, std::int64_t index) {
    const auto info = decoder_->GetInfo();
    target_->width = info.outWidth;
    target_->height = info.outHeight;
    target_->pixels.swap(pixels);
    ++target_->version;
    frame_ = index;
}

}  // namespace engine
