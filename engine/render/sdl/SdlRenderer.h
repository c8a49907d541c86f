#pragma once
// Draws the engine's draw list with SDL2's software renderer into an offscreen surface: the
// meshes of each camera through the software rasterizer (into the screen or the camera's render
// texture), then the UI quads and texts over them. A window shows this surface; screenshots are
// written from it, so both always agree.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "engine/render/BandWorkers.h"
#include "engine/render/IRenderer.h"
#include "engine/render/MeshRasterizer.h"

namespace engine {

class Engine;
class TtfFonts;
class TtfFontMetrics;

// How an SdlRenderer draws. The defaults are the fast path; the others keep the plain path to
// compare against.
struct SdlRendererOptions {
    // The UI goes into a layer of its own, redrawn only when the UI items change, and is laid
    // over the scene, which is drawn only where the layer lets it show. Off: the UI is drawn
    // over the scene every frame.
    bool retainedUi = true;
    // Threads rasterising the scene, one horizontal band each; 0: one per core, at most 8.
    int threads = 0;
    // Rasterising or compositing fewer pixels than this stays on the calling thread, where
    // waking the others would cost more than it saves.
    std::size_t spreadPixels = 256 * 1024;
    // A frame whose draw list equals the last one drawn is kept as it is.
    bool skipUnchangedFrames = true;
};

class SdlRenderer final : public IRenderer {
  public:
    // A renderer of `width` x `height` pixels for `engine`: sets the screen to that size and
    // installs the fonts' measure for layout. Null with `error` when SDL or the fonts fail. The
    // renderer must go before its engine.
    [[nodiscard]] static std::unique_ptr<SdlRenderer> Create(Engine& engine, int width, int height,
                                                             std::string& error,
                                                             SdlRendererOptions options = {});
    // Detaches itself from the engine's render host and puts the fixed text measure back.
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    // Draws `list` at its screen size (the surface follows it).
    void Render(const DrawList& list) override;
    // Writes the last frame as an opaque PNG; false before the first frame or when the file
    // cannot be written (LastError says why).
    [[nodiscard]] bool Screenshot(const std::filesystem::path& path) override;

    [[nodiscard]] int Width() const noexcept { return width_; }
    [[nodiscard]] int Height() const noexcept { return height_; }
    // Frames handed to Render, the unchanged ones kept as they were included.
    [[nodiscard]] std::int64_t FramesDrawn() const noexcept { return frames_; }
    // Frames kept as they were because nothing in them changed.
    [[nodiscard]] std::int64_t FramesSkipped() const noexcept { return framesSkipped_; }
    // Whether the last Render changed the picture.
    [[nodiscard]] bool LastFrameChanged() const noexcept { return lastChanged_; }
    // The pixels the last Render may have changed (origin top left); the rest is as before.
    [[nodiscard]] const PixelRect& LastChangedArea() const noexcept { return changedArea_; }
    // How often the retained UI layer has been drawn.
    [[nodiscard]] std::int64_t UiLayerRedraws() const noexcept { return uiRedraws_; }
    [[nodiscard]] const SdlRendererOptions& Options() const noexcept { return options_; }
    // The last frame as RGBA8, rows from the top.
    [[nodiscard]] std::vector<std::uint8_t> ReadPixels() const;
    // One pixel of the last frame: column x, row y from the top.
    [[nodiscard]] Color PixelAt(int x, int y) const;
    // The surface frames are drawn into (ARGB8888).
    [[nodiscard]] SDL_Surface* Surface() const noexcept { return frame_; }
    [[nodiscard]] const std::string& LastError() const noexcept { return lastError_; }
    // What the mesh rasterizers did in the last frame, summed over the bands.
    [[nodiscard]] const RasterStats& MeshStats() const noexcept { return stats_; }
    [[nodiscard]] const std::shared_ptr<TtfFontMetrics>& FontMetrics() const noexcept {
        return metrics_;
    }

  private:
    struct TextureEntry {
        std::weak_ptr<const Texture> owner;
        SDL_Texture* texture = nullptr;
        std::int64_t lastUsed = 0;
        std::uint64_t version = 0;
    };
    struct TargetEntry {
        RasterTarget raster;
        SDL_Texture* texture = nullptr;
        bool dirty = false;
        std::int64_t lastUsed = 0;
    };
    struct ScaledKey {
        const Texture* picture;
        std::uint64_t version;
        int sx, sy, sw, sh, w, h;
        friend bool operator<(const ScaledKey& a, const ScaledKey& b) {
            return std::tie(a.picture, a.version, a.sx, a.sy, a.sw, a.sh, a.w, a.h) <
                   std::tie(b.picture, b.version, b.sx, b.sy, b.sw, b.sh, b.w, b.h);
        }
    };
    struct ScaledEntry {
        std::weak_ptr<const Texture> owner;
        SDL_Texture* texture = nullptr;
        std::int64_t lastUsed = 0;
    };
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::int64_t lastUsed = 0;
    };

    SdlRenderer(Engine& engine, SdlRendererOptions options);
    bool Resize(int width, int height);
    void ReleaseTextures();
    void FreeSurfaces();
    void ResolveScene(const DrawList& list);
    // Draws the cameras that draw into render textures (`targets`) or into the screen, in
    // bands; the screen only inside `screenClip`.
    void RasterizeCameras(const DrawList& list, bool targets, const PixelRect& screenClip);
    void DrawScene(const DrawList& list);
    void DrawRetained(const DrawList& list);
    void RedrawUiLayer(const DrawList& list);
    // The screen rows mesh item `i` can cover (first, last + 1), empty when none.
    [[nodiscard]] std::pair<int, int> RowsOf(const DrawList& list, std::size_t i) const;
    // The rows where the scene differs from the last frame's; all when `all`.
    [[nodiscard]] std::pair<int, int> ChangedRows(const DrawList& list, bool all);
    // Lays the UI layer over the scene inside `area`: every pixel when `whole`, else only where
    // the scene shows through.
    void Composite(const PixelRect& area, bool sceneDrawn, bool whole);
    void UploadTargets();
    void DrawItem(const UiItem& item);
    void DrawQuad(const UiItem& item, SDL_Texture* texture, const Texture* picture);
    // `picture`'s `src` pixels scaled to w x h, made once and kept; null when it is drawn at
    // its own size or cannot be scaled here (render targets).
    SDL_Texture* ScaledPicture(const Texture* picture, const SDL_Rect& src, int w, int h);
    [[nodiscard]] std::weak_ptr<const Texture> TextureOwner(const Texture* picture) const;
    void DrawRadial(const UiItem& item, SDL_Texture* texture);
    void DrawText(const UiItem& item);
    // The SDL texture showing `texture`: its pixels, or the render target a camera drew.
    SDL_Texture* TextureFor(const std::shared_ptr<const Texture>& texture);
    SDL_Texture* TextTexture(const std::string& line, int pixelSize, bool bold, int& width,
                             int& height);
    // The versions of the pictures the last drawn frame showed, and whether any has changed.
    void RememberVersions(const DrawList& list);
    [[nodiscard]] bool VersionsChanged() const noexcept;
    void Evict();
    void WarnOnce(const std::string& message);

    Engine* engine_;
    SdlRendererOptions options_;
    int width_ = 0;
    int height_ = 0;
    // What the UI is drawn into: the frame itself, or (retained) the UI layer.
    SDL_Surface* surface_ = nullptr;
    // The finished frame: surface_, or the layer laid over the scene.
    SDL_Surface* frame_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* screenTexture_ = nullptr;
    std::shared_ptr<TtfFonts> fonts_;
    std::shared_ptr<TtfFontMetrics> metrics_;
    BandWorkers workers_;
    std::vector<MeshRasterizer> rasterizers_;         // one per band
    std::vector<MeshRasterizer::Prepared> prepared_;  // per camera of the frame
    RasterStats stats_;
    std::vector<const Mesh*> resolvedMeshes_;  // per mesh item of the frame
    std::vector<const Texture*> resolvedTextures_;
    RasterTarget screenRaster_;
    // Retained UI: the items the layer shows, and per screen row the columns where the scene
    // shows through (first, last + 1; empty when first >= last).
    DrawList lastFrame_;
    bool haveLastFrame_ = false;
    bool haveLayer_ = false;
    std::vector<UiItem> layerItems_;
    std::vector<std::pair<std::shared_ptr<const Texture>, std::uint64_t>> versions_;
    std::vector<std::pair<int, int>> seeThrough_;
    PixelRect sceneArea_;                        // the bounding box of seeThrough_
    std::vector<std::pair<int, int>> itemRows_;  // RowsOf each mesh item of the last frame
    bool lastSceneDrawn_ = false;
    std::int64_t framesSkipped_ = 0;
    std::int64_t uiRedraws_ = 0;
    bool lastChanged_ = false;
    PixelRect changedArea_;
    std::unordered_map<const Texture*, TextureEntry> textures_;
    std::unordered_map<std::string, TargetEntry> targets_;
    std::unordered_map<std::string, TextEntry> texts_;
    std::map<ScaledKey, ScaledEntry> scaled_;
    std::set<std::string, std::less<>> warned_;
    std::int64_t frames_ = 0;
    std::string lastError_;
};

}  // namespace engine
