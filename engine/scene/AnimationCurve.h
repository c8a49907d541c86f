#pragma once
// A curve of keyframes with tangents, evaluated by cubic Hermite interpolation; before the
// first key and after the last it holds their values.
#include <initializer_list>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
};

class AnimationCurve {
  public:
    AnimationCurve() = default;
    AnimationCurve(std::initializer_list<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1).
    [[nodiscard]] static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // Starts and ends flat: slow, fast, slow.
    [[nodiscard]] static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    [[nodiscard]] static AnimationCurve Constant(float t0, float t1, float value);

    // Keeps the keys sorted by time.
    void AddKey(Keyframe key);
    [[nodiscard]] const std::vector<Keyframe>& Keys() const noexcept { return keys_; }
    // 0 for a curve without keys.
    [[nodiscard]] float Evaluate(float time) const;

  private:
    std::vector<Keyframe> keys_;
};

}  // namespace engine
