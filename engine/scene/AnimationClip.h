#pragma once
// An animation clip: a named length of time with keyframed transform tracks for the parts of a
// model (found by path below the animator's object) and events at set times.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace engine {

enum class TransformProperty { LocalPosition, LocalEulerAngles, LocalScale };

struct Vector3Key {
    float time = 0.0f;
    glm::vec3 value{0.0f};
};

// One property of one part, interpolated linearly between keys sorted by time.
struct TransformTrack {
    std::string path;  // below the animator's object; empty: the object itself
    TransformProperty property = TransformProperty::LocalPosition;
    std::vector<Vector3Key> keys;

    [[nodiscard]] glm::vec3 Sample(float time) const;
};

// Calls `functionName` on the animator's object when the clip passes `time`.
struct AnimationEvent {
    float time = 0.0f;
    std::string functionName;
    std::string stringParameter;
};

struct AnimationClip {
    std::string name;
    float length = 1.0f;  // seconds
    bool loop = false;
    std::vector<TransformTrack> tracks;
    std::vector<AnimationEvent> events;
};

}  // namespace engine
