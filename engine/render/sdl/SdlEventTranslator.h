#pragma once
// Turns SDL's window events into the engine's: mouse and touch into the pointer and touches
// (y flipped to the bottom-left origin, at pixel centres), keys by name, the wheel into scroll,
// resizes into the screen size, focus and minimising into focus and pause.
#include <map>

#include <SDL.h>

namespace engine {

class Engine;

class SdlEventTranslator {
  public:
    // Feeds one event to `engine` for a window of `width` x `height` pixels; true when the
    // event asks the window to close.
    bool Translate(const SDL_Event& event, Engine& engine, int width, int height);

  private:
    // SDL's finger ids, numbered from 0 while they touch.
    int FingerId(SDL_FingerID finger);
    std::map<SDL_FingerID, int> fingers_;
    bool pausedByMinimise_ = false;
};

}  // namespace engine
