#pragma once
// Keeps a highlight decoration moving while it shows: its scale swells around the authored scale
// by `scaleAmplitude`, and its rectangle bobs by `bob` canvas units, once per `period` seconds of
// unscaled game time. Hiding it puts it back at rest.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"

namespace zoofold {

class Pulse final : public engine::Component {
  public:
    float period = 1.0f;
    // 0.1: a tenth larger at the peak.
    float scaleAmplitude = 0.0f;
    glm::vec2 bob{0.0f};

    // Where the cycle is, from 0 (at rest) to 1 (at the peak).
    [[nodiscard]] float Phase() const;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

  private:
    void Apply(float phase);

    glm::vec3 restScale_{1.0f};
    glm::vec2 restPosition_{0.0f};
    double startTime_ = 0.0;
};

}  // namespace zoofold
