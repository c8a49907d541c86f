#pragma once
// A poll for a rewarded video of one placement, bounded by the life of a scene object: every
// second until the placement is available (then the callback) or the object is gone.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"

namespace zoofold {

class RVFetch : public std::enable_shared_from_this<RVFetch> {
  public:
    RVFetch(engine::Handle<engine::GameObject> fetchOwner, std::string variant)
        : owner(std::move(fetchOwner)), adVariant(std::move(variant)) {}

    // Owner gone: logs "owner is null" and calls `onNullOwner`; video available: `callback`;
    // otherwise tries again a second later.
    void StartFetch(std::function<void()> callback, std::function<void()> onNullOwner);

    engine::Handle<engine::GameObject> owner;
    std::string adVariant;
};

}  // namespace zoofold
