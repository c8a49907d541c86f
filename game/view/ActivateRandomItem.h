#pragma once
// Shows one of its items, chosen uniformly at random, each time it is enabled.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"

namespace zoofold {

class ActivateRandomItem : public engine::Component {
  public:
    std::vector<engine::Handle<engine::GameObject>> items;

  protected:
    void OnEnable() override;
};

}  // namespace zoofold
