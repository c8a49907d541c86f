#pragma once
// A resizable desktop window that shows the engine's frames: draws each frame offscreen with
// SdlRenderer and copies it to the window, and hands the window's events to the engine.
#include <filesystem>
#include <memory>
#include <string>

#include <SDL.h>

#include "engine/render/IRenderer.h"
#include "engine/render/sdl/SdlEventTranslator.h"
#include "engine/render/sdl/SdlRenderer.h"

namespace engine {

class Engine;

class SdlWindow final : public IRenderer {
  public:
    struct Options {
        std::string title = "Zoofold";
        int width = 540;
        int height = 960;
    };

    // Why no window can be opened here (no display to show it on), or empty.
    [[nodiscard]] static std::string DisplayProblem();
    // Opens the window and sets the engine's screen to its size; null with `error` set when
    // there is no display or SDL fails. The window must go before its engine.
    [[nodiscard]] static std::unique_ptr<SdlWindow> Open(Engine& engine, const Options& options,
                                                         std::string& error);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Hands the window's pending events to the engine; false once it has been asked to close.
    bool PumpEvents();
    [[nodiscard]] bool CloseRequested() const noexcept { return closeRequested_; }

    // Draws the frame and shows it.
    void Render(const DrawList& list) override;
    [[nodiscard]] bool Screenshot(const std::filesystem::path& path) override;

    [[nodiscard]] SdlRenderer& Renderer() noexcept { return *renderer_; }
    [[nodiscard]] SDL_Window* Handle() const noexcept { return window_; }

  private:
    explicit SdlWindow(Engine& engine) : engine_(&engine) {}

    Engine* engine_;
    SDL_Window* window_ = nullptr;
    bool videoStarted_ = false;
    std::unique_ptr<SdlRenderer> renderer_;
    SdlEventTranslator translator_;
    bool closeRequested_ = false;
    bool exposed_ = true;  // the window needs the frame shown again
};

}  // namespace engine
