#pragma once
// The frame-loop peer: a plain virtual update. Implemented in its own file so the loop calls it
// through the vtable, as the engine's loop calls components.
#include <memory>

namespace bench {

struct PlainBase {
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};

std::unique_ptr<PlainBase> MakePlainCounter(long& sink);

}  // namespace bench
