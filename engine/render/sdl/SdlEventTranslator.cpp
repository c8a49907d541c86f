/*
 * Feeds each SDL event straight into the engine's input, screen size, focus or pause state, and
 * reports by its return value whether the window should close. Positions are turned into points
 * with the origin at the bottom left on the way. Between events it remembers two things: which
 * small number each touching finger has, and whether the current pause came from minimising.
 */
#include "engine/render/sdl/SdlEventTranslator.h"

#include <algorithm>
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {

// A window pixel (origin top left) as a screen point at its centre (origin bottom left).
glm::vec2 ScreenPoint(int x, int y, int height) {
    // In a window 600 high, row 0 becomes y 599.5 and row 599 becomes y 0.5, so no pixel lands on
    // the window's edge.
    return {static_cast<float>(x) + 0.5f, static_cast<float>(height - y) - 0.5f};
}

}  // namespace

// Gives a new finger the smallest number not in use. With fingers 0 and 1 down, lifting 0 frees it
// and the next finger to touch becomes 0 again.
int SdlEventTranslator::FingerId(SDL_FingerID finger) {
    if (const auto it = fingers_.find(finger); it != fingers_.end()) return it->second;
    int id = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(),
                       [id](const auto& entry) { return entry.second == id; }))
        ++id;
    fingers_[finger] = id;
    return id;
}

bool SdlEventTranslator::Translate(const SDL_Event& event, Engine& engine, int width, int height) {
    Input& input = engine.GetInput();
    switch (event.type) {
        case SDL_QUIT:
            return true;
        case SDL_MOUSEMOTION:
            input.InjectPointerMove(ScreenPoint(event.motion.x, event.motion.y, height));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.button != SDL_BUTTON_LEFT) break;
            const glm::vec2 p = ScreenPoint(event.button.x, event.button.y, height);
            // The position goes in first, since the release below carries none of its own.
            input.InjectPointerMove(p);
            if (event.type == SDL_MOUSEBUTTONDOWN)
                input.InjectPointerDown(p);
            else
                input.InjectPointerUp();
            break;
        }
        case SDL_MOUSEWHEEL:
            input.InjectScroll(event.wheel.preciseY);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL reports touches as fractions of the window from the top left: 0.25 across a
            // width of 800 is x 200.
            const glm::vec2 p{event.tfinger.x * static_cast<float>(width),
                              (1.0f - event.tfinger.y) * static_cast<float>(height)};
            const int id = FingerId(event.tfinger.fingerId);
            const TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::Began
                                     : event.type == SDL_FINGERUP ? TouchPhase::Ended
                                                                  : TouchPhase::Moved;
            input.InjectTouch(id, p, phase);
            // Freed only after the end of the touch was injected under this number.
            if (phase == TouchPhase::Ended) fingers_.erase(event.tfinger.fingerId);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (event.key.repeat) break;
            std::string name = SDL_GetKeyName(event.key.keysym.sym);
            if (name.empty()) break;
            if (event.type == SDL_KEYDOWN)
                input.InjectKeyDown(std::move(name));
            else
                input.InjectKeyUp(std::move(name));
            break;
        }
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    Screen::Of(engine).SetSize(event.window.data1, event.window.data2);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    engine.SetFocus(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    engine.SetFocus(false);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    // A pause that was already there is not claimed, so restoring the window
                    // leaves it in place.
                    if (!engine.Paused()) {
                        engine.SetPaused(true);
                        pausedByMinimise_ = true;
                    }
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    if (pausedByMinimise_) engine.SetPaused(false);
                    pausedByMinimise_ = false;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace engine
