#pragma once
// Plays a local video file into a texture, without sound: frame N of a pass is shown at the
// first engine frame whose unscaled time is at least N / frame rate after the pass began, so a
// virtual clock shows exactly the frames it should. At the end of each pass loopPointReached is
// raised once; a looping player starts the next pass, another stops on its last frame. A file
// that is missing or cannot be decoded is logged, reported through errorReceived and ends the
// playback (loopPointReached once), never more. Decoding runs on a thread of its own, a few
// frames ahead of the one on screen. Lives in zoofold_media, the only library that uses FFmpeg,
// whose libraries the first player's decoding thread opens.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/events/CallbackList.h"
#include "engine/render/Texture.h"

namespace engine {

// Where the player's frames go: only into a texture.
enum class VideoRenderMode { RenderTexture };
// Audio tracks are never played.
enum class VideoAudioOutputMode { None };
// Where the player reads from: a local file path (or a "file:" address).
enum class VideoSource { Url };

class VideoPlayer : public Component {
  public:
    VideoPlayer();
    ~VideoPlayer() override;

    VideoSource source = VideoSource::Url;
    VideoRenderMode renderMode = VideoRenderMode::RenderTexture;
    VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::None;
    // Starts playing when the component starts, and when it is enabled again, if a URL is set.
    bool playOnAwake = true;
    // Read at the end of every pass.
    bool isLooping = false;

    // The file to play: a path, or "file:" followed by one; other schemes are refused. A new URL
    // while playing starts the new file from its first frame.
    void SetUrl(std::string url);
    [[nodiscard]] const std::string& Url() const noexcept { return url_; }

    // The texture frames are written to. One with a size gets frames scaled to that size; an
    // empty one (0 x 0) takes the video's size. Without one, the player makes its own at Play.
    void SetTargetTexture(std::shared_ptr<Texture> texture);
    [[nodiscard]] std::shared_ptr<Texture> TargetTexture() const noexcept { return target_; }

    // Starts from the first frame, or resumes a pause.
    void Play();
    // Holds the frame on screen; time stops for the player until Play.
    void Pause();
    // Ends playback and the decoding thread; the texture keeps its last frame.
    void Stop();

    [[nodiscard]] bool IsPlaying() const noexcept { return playing_ && !paused_; }
    [[nodiscard]] bool IsPaused() const noexcept { return paused_; }
    // The file is open and its first frame is on screen.
    [[nodiscard]] bool IsPrepared() const noexcept { return prepared_; }
    // Index in its pass of the frame on screen; -1 before the first (and after a stop).
    [[nodiscard]] std::int64_t Frame() const noexcept { return frame_; }
    // Frames of one pass: 0 until the first pass has ended.
    [[nodiscard]] std::int64_t FrameCount() const noexcept { return frameCount_; }
    // Frames a second of the file (0 until prepared).
    [[nodiscard]] double FrameRate() const noexcept { return frameRate_; }
    // Seconds of one pass: counted once a pass has ended, as the file states before (0 when it
    // does not).
    [[nodiscard]] double Length() const noexcept;
    // Seconds into the current pass.
    [[nodiscard]] double Time() const;
    [[nodiscard]] int Width() const noexcept { return width_; }
    [[nodiscard]] int Height() const noexcept { return height_; }
    // Passes ended so far.
    [[nodiscard]] int Passes() const noexcept { return passes_; }
    // The reason of the last failure, empty when none.
    [[nodiscard]] const std::string& LastError() const noexcept { return lastError_; }

    // Main thread. The first frame of a playback is on screen.
    CallbackList<VideoPlayer&> prepareCompleted;
    // Main thread, once per pass (and once after a failure).
    CallbackList<VideoPlayer&> loopPointReached;
    // Main thread, with the reason, when the file cannot be played.
    CallbackList<VideoPlayer&, const std::string&> errorReceived;

  protected:
    void OnStart() override;
    void OnEnable() override;
    void OnUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    class Decoder;
    // Puts a decoded frame into the target texture.
    void Show(std::vector<std::uint8_t>& pixels, std::int64_t index);
    void Fail(const std::string& reason);
    void EndPass(std::int64_t frames);

    std::string url_;
    std::shared_ptr<Texture> target_;
    std::unique_ptr<Decoder> decoder_;
    std::string pendingError_;    // reported at the next update
    std::uint64_t playback_ = 0;  // rises with every stop, so handlers that restart are seen
    bool playing_ = false;
    bool paused_ = false;
    bool prepared_ = false;
    bool started_ = false;
    bool restarting_ = false;
    bool awake_ = false;      // OnStart has run  // the first update of this playback has run
    double passStart_ = 0.0;  // unscaled time at which the current pass began
    double pausedAt_ = 0.0;
    std::int64_t frame_ = -1;
    std::int64_t frameCount_ = 0;
    double frameRate_ = 0.0;
    double statedLength_ = 0.0;
    int width_ = 0;
    int height_ = 0;
    int passes_ = 0;
    std::string lastError_;
};

}  // namespace engine
