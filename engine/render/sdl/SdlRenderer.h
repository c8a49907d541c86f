#pragma once
// Draws the engine's draw list with SDL2's software renderer into an offscreen surface: the
// meshes of each camera through the software rasterizer (into the screen or the camera's render
// texture), then the UI quads and texts over them. A window shows this surface; screenshots are
// written from it, so both always agree.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "engine/render/IRenderer.h"
#include "engine/render/MeshRasterizer.h"

namespace engine {

class Engine;
class TtfFonts;
class TtfFontMetrics;

class SdlRenderer final : public IRenderer {
  public:
    // A renderer of `width` x `height` pixels for `engine`: sets the screen to that size and
    // installs the fonts' measure for layout. Null with `error` when SDL or the fonts fail. The
    // renderer must go before its engine.
    [[nodiscard]] static std::unique_ptr<SdlRenderer> Create(Engine& engine, int width, int height,
                                                             std::string& error);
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
    [[nodiscard]] std::int64_t FramesDrawn() const noexcept { return frames_; }
    // The last frame as RGBA8, rows from the top.
    [[nodiscard]] std::vector<std::uint8_t> ReadPixels() const;
    // One pixel of the last frame: column x, row y from the top.
    [[nodiscard]] Color PixelAt(int x, int y) const;
    // The surface frames are drawn into (ARGB8888).
    [[nodiscard]] SDL_Surface* Surface() const noexcept { return surface_; }
    [[nodiscard]] const std::string& LastError() const noexcept { return lastError_; }
    // What the mesh rasterizer did in the last frame.
    [[nodiscard]] const RasterStats& MeshStats() const noexcept { return rasterizer_.Stats(); }
    [[nodiscard]] const std::shared_ptr<TtfFontMetrics>& FontMetrics() const noexcept {
        return metrics_;
    }

  private:
    struct TextureEntry {
        std::weak_ptr<const Texture> owner;
        SDL_Texture* texture = nullptr;
        std::int64_t lastUsed = 0;
    };
    struct TargetEntry {
        RasterTarget raster;
        SDL_Texture* texture = nullptr;
        bool dirty = false;
        std::int64_t lastUsed = 0;
    };
    struct TextEntry {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        std::int64_t lastUsed = 0;
    };

    explicit SdlRenderer(Engine& engine) : engine_(&engine) {}
    bool Resize(int width, int height);
    void ReleaseTextures();
    void DrawScene(const DrawList& list);
    void UploadTargets();
    void DrawItem(const UiItem& item);
    void DrawQuad(const UiItem& item, SDL_Texture* texture, int textureWidth, int textureHeight);
    void DrawRadial(const UiItem& item, SDL_Texture* texture);
    void DrawText(const UiItem& item);
    // The SDL texture showing `texture`: its pixels, or the render target a camera drew.
    SDL_Texture* TextureFor(const std::shared_ptr<const Texture>& texture);
    SDL_Texture* TextTexture(const std::string& line, int pixelSize, bool bold, int& width,
                             int& height);
    void Evict();
    void WarnOnce(const std::string& message);

    Engine* engine_;
    int width_ = 0;
    int height_ = 0;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* screenTexture_ = nullptr;
    std::shared_ptr<TtfFonts> fonts_;
    std::shared_ptr<TtfFontMetrics> metrics_;
    MeshRasterizer rasterizer_;
    RasterTarget screenRaster_;
    std::unordered_map<const Texture*, TextureEntry> textures_;
    std::unordered_map<std::string, TargetEntry> targets_;
    std::unordered_map<std::string, TextEntry> texts_;
    std::set<std::string, std::less<>> warned_;
    std::int64_t frames_ = 0;
    std::string lastError_;
};

}  // namespace engine
