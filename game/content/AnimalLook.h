#pragma once
// What an animal looks like, as data: the head side (head, ears, snout, eyes, mane, horns) and
// the body side (body, markings, legs, wings, tail, fins). Each base animal has its own look; a
// hybrid takes the head side of parent A and the body side of parent B, so its model shows at a
// glance what came from where.
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/ui/UiTypes.h"
#include "game/catalogue/Animal.h"

namespace zoofold::content {

enum class EarShape { None, Round, Pointed, Long, Flap, Tuft };
enum class SnoutShape { None, Short, Long, Beak, Trunk, Wide };
enum class LegStyle { Four, Two, None, Tentacles };
enum class TailStyle { None, Thin, Tuft, Bushy, Fin, Stub, Fan };
enum class Marking { None, Stripes, Spots, Patches };

struct HeadLook {
    std::string from;  // the base animal it comes from
    engine::Color colour;
    engine::Color snoutColour;
    engine::Color earColour;
    float size = 0.8f;
    EarShape ears = EarShape::Round;
    SnoutShape snout = SnoutShape::Short;
    bool mane = false;
    engine::Color maneColour{0.5f, 0.3f, 0.12f, 1};
    bool horns = false;
    bool tusks = false;
    bool mask = false;  // dark patches round the eyes
    bool bigEyes = false;
    bool headStripes = false;
};

struct BodyLook {
    std::string from;
    engine::Color colour;
    engine::Color belly;
    engine::Color marking;
    engine::Color limbColour;
    glm::vec3 size{1.0f, 0.9f, 1.8f};  // width, height, length
    float neck = 0.0f;                 // extra neck length
    float legLength = 0.8f;
    float legThickness = 0.22f;
    LegStyle legs = LegStyle::Four;
    Marking markings = Marking::None;
    TailStyle tail = TailStyle::Thin;
    engine::Color tailTip;
    bool wings = false;
    bool flippers = false;
    bool dorsalFin = false;
};

struct AnimalLook {
    HeadLook head;
    BodyLook body;
};

// The look of one of the sixteen base animals by name; false for other names.
bool BaseLook(std::string_view name, AnimalLook& look);
// The look of any animal: a base animal's own, a hybrid's from its parents (recursively), and
// for any other record a look derived from its name.
[[nodiscard]] AnimalLook LookOf(const Animal& animal);

}  // namespace zoofold::content
