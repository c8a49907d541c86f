#include "engine/render/sdl/SdlWindow.h"

#include <cstdlib>

#include "engine/core/Engine.h"
#include "engine/render/RenderHost.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {
bool Set(const char* variable) {
    const char* v = std::getenv(variable);
    return v && *v;
}
}  // namespace

std::string SdlWindow::DisplayProblem() {
    // A driver chosen by hand (x11, wayland, dummy, ...) is taken at its word.
    if (Set("SDL_VIDEODRIVER") || Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return {};
    return "no display to open a window on ($DISPLAY is not set)";
}

std::unique_ptr<SdlWindow> SdlWindow::Open(Engine& engine, const Options& options,
                                           std::string& error) {
    if (std::string problem = DisplayProblem(); !problem.empty()) {
        error = std::move(problem);
        return nullptr;
    }
    std::unique_ptr<SdlWindow> w(new SdlWindow(engine));
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("SDL cannot start its video: ") + SDL_GetError();
        return nullptr;
    }
    w->videoStarted_ = true;
    // Frames are drawn in software: the window shows them through the display's own surface.
    // An accelerated one would have SDL remake the window for OpenGL at the first frame (it
    // opens, closes and opens again) and keep a software GL busy under a virtual display.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    w->window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         options.width, options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (!w->window_) {
        error = std::string("SDL cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(w->window_, 180, 320);
    int width = options.width, height = options.height;
    SDL_GetWindowSize(w->window_, &width, &height);
    w->renderer_ = SdlRenderer::Create(engine, width, height, error);
    if (!w->renderer_) return nullptr;
    return w;
}

SdlWindow::~SdlWindow() {
    RenderHost& host = RenderHost::Of(*engine_);
    if (host.Renderer() == this) host.SetRenderer(nullptr);
    renderer_.reset();
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlWindow::PumpEvents() {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            width = event.window.data1;
            height = event.window.data2;
        }
        if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
            exposed_ = true;
        if (translator_.Translate(event, *engine_, width, height)) closeRequested_ = true;
    }
    return !closeRequested_;
}

void SdlWindow::Render(const DrawList& list) {
    renderer_->Render(list);
    // An unchanged frame is already on the screen, unless the window has been uncovered.
    if (!renderer_->LastFrameChanged() && !exposed_) return;
    SDL_Surface* shown = SDL_GetWindowSurface(window_);
    if (!shown) return;
    // Only what changed goes to the screen, unless all of it must.
    const PixelRect& changed = renderer_->LastChangedArea();
    const bool whole =
        exposed_ || shown->w != renderer_->Width() || shown->h != renderer_->Height();
    exposed_ = false;
    if (whole) {
        SDL_BlitSurface(renderer_->Surface(), nullptr, shown, nullptr);
        SDL_UpdateWindowSurface(window_);
        return;
    }
    if (changed.width <= 0 || changed.height <= 0) return;
    SDL_Rect area{changed.x, changed.y, changed.width, changed.height};
    SDL_Rect to = area;
    SDL_BlitSurface(renderer_->Surface(), &area, shown, &to);
    SDL_UpdateWindowSurfaceRects(window_, &area, 1);
}

bool SdlWindow::Screenshot(const std::filesystem::path& path) {
    return renderer_->Screenshot(path);
}

}  // namespace engine
