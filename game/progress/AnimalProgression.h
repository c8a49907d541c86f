#pragma once
// The collection counter: every frame its child text reads Prefix + "n/N" + Suffix and its child
// slider, when it has one, shows the unlocked share.
#include <string>

#include "engine/core/Component.h"

namespace zoofold {

class AnimalProgression : public engine::Component {
  public:
    std::string Prefix;
    std::string Suffix;

  protected:
    void OnUpdate() override;
};

}  // namespace zoofold
