/*
 * Turns a catalogue animal into the colours, proportions and part choices of its look. LookOf
 * walks the parents, taking the head along the A side and the body along the B side, until it
 * reaches records without two parents. Those are matched by name in a table of maker functions; a
 * name outside it gets a table shape recoloured from its hash. The makers start from a default
 * AnimalLook, fill it through MakeHead and MakeBody and then override single fields, so whatever
 * they leave out follows the struct's defaults. Nothing is cached: a look is built anew on
 * request.
 */
#include "game/content/AnimalLook.h"

#include <array>
#include <cstdint>

namespace zoofold::content {

namespace {

using engine::Color;

// Maps channels of 0 to 255 onto 0 to 1 at full opacity, so 224 becomes about 0.878. Values
// outside that range are not clamped.
constexpr Color Rgb(int r, int g, int b) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f, 1.0f};
}

// 32-bit FNV-1a. Reading bytes as unsigned keeps non-ASCII names independent of the platform's
// char sign, and the multiplication wraps modulo 2^32. Unlike std::hash, the result is the same on
// all platforms and runs; a change here would reshape and recolour the derived animals. Empty text
// returns the starting value.
std::uint32_t Hash(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// Fills just the fields it has parameters for. Extras such as mane, horns, tusks, mask, stripes
// and big eyes keep their defaults until the maker sets them afterwards.
HeadLook MakeHead(std::string from, Color colour, Color snoutColour, Color earColour, float size,
                  EarShape ears, SnoutShape snout) {
    HeadLook h;
    h.from = std::move(from);
    h.colour = colour;
    h.snoutColour = snoutColour;
    h.earColour = earColour;
    h.size = size;
    h.ears = ears;
    h.snout = snout;
    return h;
}

BodyLook MakeBody(std::string from, Color colour, Color belly, Color marking, Color limbColour) {
    BodyLook b;
    b.from = std::move(from);
    b.colour = colour;
    b.belly = belly;
    b.marking = marking;
    b.limbColour = limbColour;
    // The tip starts as the body colour, so makers that set none, such as Shark, get a tail of one
    // colour. A maker that wants another tip has to set it after this call.
    b.tailTip = colour;
    return b;
}

// Sets no body size, legs or markings, so a change to BodyLook's defaults changes the lion as
// well.
AnimalLook Lion() {
    AnimalLook l;
    l.head = MakeHead("Lion", Rgb(224, 170, 80), Rgb(240, 214, 160), Rgb(200, 140, 60), 0.8f,
              EarShape::Round, SnoutShape::Short);
    l.head.mane = true;
    l.head.maneColour = Rgb(150, 82, 30);
    l.body = MakeBody("Lion", Rgb(224, 170, 80), Rgb(242, 214, 160), Rgb(0, 0, 0), Rgb(214, 160, 72));
    l.body.tail = TailStyle::Tuft;
    l.body.tailTip = Rgb(150, 82, 30);
    return l;
}

AnimalLook Eagle() {
    AnimalLook l;
    l.head = MakeHead("Eagle", Rgb(250, 250, 245), Rgb(250, 196, 40), Rgb(250, 250, 245), 0.62f,
              EarShape::None, SnoutShape::Beak);
    l.body = MakeBody("Eagle", Rgb(112, 72, 40), Rgb(140, 96, 58), Rgb(0, 0, 0), Rgb(250, 196, 40));
    l.body.size = {0.9f, 0.9f, 1.4f};
    l.body.legs = LegStyle::Two;
    l.body.legLength = 0.5f;
    l.body.legThickness = 0.12f;
    l.body.wings = true;
    l.body.tail = TailStyle::Fan;
    l.body.tailTip = Rgb(250, 250, 245);
    return l;
}

AnimalLook Zebra() {
    AnimalLook l;
    l.head = MakeHead("Zebra", Rgb(245, 245, 245), Rgb(50, 50, 50), Rgb(245, 245, 245), 0.62f,
              EarShape::Pointed, SnoutShape::Long);
    l.head.mane = true;
    l.head.maneColour = Rgb(30, 30, 30);
    l.head.headStripes = true;
    l.body = MakeBody("Zebra", Rgb(245, 245, 245), Rgb(245, 245, 245), Rgb(28, 28, 28), Rgb(245, 245, 245));
    l.body.size = {0.9f, 0.95f, 2.0f};
    l.body.neck = 0.35f;
    l.body.legLength = 1.0f;
    l.body.legThickness = 0.18f;
    l.body.markings = Marking::Stripes;
    l.body.tail = TailStyle::Tuft;
    l.body.tailTip = Rgb(28, 28, 28);
    return l;
}

AnimalLook Frog() {
    AnimalLook l;
    l.head = MakeHead("Frog", Rgb(96, 186, 70), Rgb(240, 230, 150), Rgb(96, 186, 70), 0.85f,
              EarShape::None, SnoutShape::Wide);
    l.head.bigEyes = true;
    l.body = MakeBody("Frog", Rgb(96, 186, 70), Rgb(240, 230, 150), Rgb(40, 110, 40), Rgb(80, 160, 60));
    l.body.size = {1.3f, 0.7f, 1.3f};
    l.body.legLength = 0.45f;
    l.body.legThickness = 0.26f;
    l.body.markings = Marking::Spots;
    l.body.tail = TailStyle::None;
    return l;
}

// Ears, markings and limbs share one near-black, so the patches match the legs.
AnimalLook Panda() {
    AnimalLook l;
    l.head = MakeHead("Panda", Rgb(248, 248, 248), Rgb(248, 248, 248), Rgb(30, 30, 30), 0.95f,
              EarShape::Round, SnoutShape::Short);
    l.head.mask = true;
    l.body = MakeBody("Panda", Rgb(248, 248, 248), Rgb(248, 248, 248), Rgb(30, 30, 30), Rgb(30, 30, 30));
    l.body.size = {1.25f, 1.1f, 1.7f};
    l.body.legLength = 0.6f;
    l.body.legThickness = 0.32f;
    l.body.markings = Marking::Patches;
    l.body.tail = TailStyle::Stub;
    l.body.tailTip = Rgb(248, 248, 248);
    return l;
}

AnimalLook Shark() {
    AnimalLook l;
    l.head = MakeHead("Shark", Rgb(120, 140, 160), Rgb(235, 235, 235), Rgb(120, 140, 160), 0.7f,
              EarShape::None, SnoutShape::Long);
    l.body = MakeBody("Shark", Rgb(120, 140, 160), Rgb(235, 235, 235), Rgb(0, 0, 0), Rgb(120, 140, 160));
    l.body.size = {0.85f, 0.85f, 2.4f};
    l.body.legs = LegStyle::None;
    // Given although the style has no legs: code that reads the length without checking the style
    // gets 0.4 and not the default.
    l.body.legLength = 0.4f;
    l.body.flippers = true;
    l.body.dorsalFin = true;
    l.body.tail = TailStyle::Fin;
    return l;
}

AnimalLook Tiger() {
    AnimalLook l;
    l.head = MakeHead("Tiger", Rgb(240, 130, 40), Rgb(250, 245, 235), Rgb(240, 130, 40), 0.8f,
              EarShape::Round, SnoutShape::Short);
    l.head.headStripes = true;
    l.body = MakeBody("Tiger", Rgb(240, 130, 40), Rgb(250, 245, 235), Rgb(30, 24, 20), Rgb(240, 130, 40));
    l.body.size = {1.0f, 0.85f, 2.0f};
    l.body.markings = Marking::Stripes;
    l.body.tail = TailStyle::Thin;
    l.body.tailTip = Rgb(30, 24, 20);
    return l;
}

AnimalLook Owl() {
    AnimalLook l;
    l.head = MakeHead("Owl", Rgb(150, 116, 82), Rgb(240, 180, 40), Rgb(110, 80, 52), 0.95f,
              EarShape::Tuft, SnoutShape::Beak);
    l.head.bigEyes = true;
    l.body = MakeBody("Owl", Rgb(150, 116, 82), Rgb(236, 222, 190), Rgb(110, 80, 52), Rgb(240, 180, 40));
    l.body.size = {1.0f, 1.2f, 1.1f};
    l.body.legs = LegStyle::Two;
    l.body.legLength = 0.4f;
    l.body.legThickness = 0.12f;
    l.body.markings = Marking::Spots;
    l.body.wings = true;
    l.body.tail = TailStyle::Fan;
    l.body.tailTip = Rgb(110, 80, 52);
    return l;
}

AnimalLook Penguin() {
    AnimalLook l;
    l.head = MakeHead("Penguin", Rgb(30, 34, 44), Rgb(250, 150, 30), Rgb(30, 34, 44), 0.72f,
              EarShape::None, SnoutShape::Beak);
    l.body = MakeBody("Penguin", Rgb(30, 34, 44), Rgb(250, 250, 250), Rgb(0, 0, 0), Rgb(250, 150, 30));
    l.body.size = {1.0f, 1.4f, 1.0f};
    l.body.legs = LegStyle::Two;
    l.body.legLength = 0.3f;
    l.body.legThickness = 0.16f;
    l.body.flippers = true;
    l.body.tail = TailStyle::Stub;
    l.body.tailTip = Rgb(30, 34, 44);
    return l;
}

AnimalLook Elephant() {
    AnimalLook l;
    l.head = MakeHead("Elephant", Rgb(150, 152, 162), Rgb(150, 152, 162), Rgb(170, 150, 160), 0.95f,
              EarShape::Flap, SnoutShape::Trunk);
    l.head.tusks = true;
    l.body = MakeBody("Elephant", Rgb(150, 152, 162), Rgb(150, 152, 162), Rgb(0, 0, 0), Rgb(140, 142, 152));
    l.body.size = {1.5f, 1.35f, 2.2f};
    l.body.legLength = 0.95f;
    l.body.legThickness = 0.4f;
    l.body.tail = TailStyle::Thin;
    l.body.tailTip = Rgb(90, 90, 96);
    return l;
}

AnimalLook Giraffe() {
    AnimalLook l;
    l.head = MakeHead("Giraffe", Rgb(240, 196, 90), Rgb(200, 150, 90), Rgb(240, 196, 90), 0.55f,
              EarShape::Pointed, SnoutShape::Long);
    l.head.horns = true;
    l.body = MakeBody("Giraffe", Rgb(240, 196, 90), Rgb(250, 230, 170), Rgb(150, 88, 40), Rgb(240, 196, 90));
    l.body.size = {0.85f, 0.9f, 1.7f};
    // The neck belongs to the body, so a hybrid with Giraffe as its B parent gets the long neck
    // under another animal's head. As the A parent, Giraffe passes on only the head, with its
    // small 0.55 size and horns.
    l.body.neck = 1.5f;
    l.body.legLength = 1.4f;
    l.body.legThickness = 0.16f;
    l.body.markings = Marking::Patches;
    l.body.tail = TailStyle::Tuft;
    l.body.tailTip = Rgb(90, 50, 20);
    return l;
}

// Leg thickness is not set, so the tentacles go with the default value.
AnimalLook Octopus() {
    AnimalLook l;
    l.head = MakeHead("Octopus", Rgb(214, 90, 140), Rgb(214, 90, 140), Rgb(214, 90, 140), 0.6f,
              EarShape::None, SnoutShape::None);
    l.head.bigEyes = true;
    l.body = MakeBody("Octopus", Rgb(214, 90, 140), Rgb(240, 160, 190), Rgb(170, 60, 110), Rgb(214, 90, 140));
    l.body.size = {1.4f, 1.5f, 1.4f};
    l.body.legs = LegStyle::Tentacles;
    l.body.legLength = 0.6f;
    l.body.markings = Marking::Spots;
    l.body.tail = TailStyle::None;
    return l;
}

AnimalLook Fox() {
    AnimalLook l;
    l.head = MakeHead("Fox", Rgb(236, 110, 40), Rgb(250, 250, 245), Rgb(60, 40, 30), 0.7f,
              EarShape::Long, SnoutShape::Long);
    l.body = MakeBody("Fox", Rgb(236, 110, 40), Rgb(250, 250, 245), Rgb(0, 0, 0), Rgb(60, 40, 30));
    l.body.size = {0.85f, 0.8f, 1.7f};
    l.body.legLength = 0.65f;
    l.body.legThickness = 0.16f;
    l.body.tail = TailStyle::Bushy;
    l.body.tailTip = Rgb(250, 250, 245);
    return l;
}

AnimalLook Bear() {
    AnimalLook l;
    l.head = MakeHead("Bear", Rgb(120, 76, 44), Rgb(190, 150, 110), Rgb(100, 62, 36), 0.9f,
              EarShape::Round, SnoutShape::Short);
    l.body = MakeBody("Bear", Rgb(120, 76, 44), Rgb(140, 94, 58), Rgb(0, 0, 0), Rgb(100, 62, 36));
    l.body.size = {1.4f, 1.2f, 2.0f};
    l.body.legLength = 0.7f;
    l.body.legThickness = 0.36f;
    l.body.tail = TailStyle::Stub;
    l.body.tailTip = Rgb(100, 62, 36);
    return l;
}

// Built like Shark, with no legs, flippers, a dorsal fin and a fin tail, but with a beak and a
// slightly shorter body, 2.2 against 2.4.
AnimalLook Dolphin() {
    AnimalLook l;
    l.head = MakeHead("Dolphin", Rgb(90, 150, 200), Rgb(200, 225, 240), Rgb(90, 150, 200), 0.7f,
              EarShape::None, SnoutShape::Beak);
    l.body = MakeBody("Dolphin", Rgb(90, 150, 200), Rgb(200, 225, 240), Rgb(0, 0, 0), Rgb(90, 150, 200));
    l.body.size = {0.8f, 0.8f, 2.2f};
    l.body.legs = LegStyle::None;
    l.body.legLength = 0.4f;
    l.body.flippers = true;
    l.body.dorsalFin = true;
    l.body.tail = TailStyle::Fin;
    return l;
}

AnimalLook Koala() {
    AnimalLook l;
    l.head = MakeHead("Koala", Rgb(160, 160, 168), Rgb(40, 40, 44), Rgb(235, 235, 240), 0.95f,
              EarShape::Round, SnoutShape::Short);
    l.body = MakeBody("Koala", Rgb(160, 160, 168), Rgb(225, 225, 230), Rgb(0, 0, 0), Rgb(140, 140, 148));
    l.body.size = {1.1f, 1.1f, 1.3f};
    l.body.legLength = 0.45f;
    l.body.legThickness = 0.26f;
    l.body.tail = TailStyle::None;
    return l;
}

// Holds a function pointer instead of a finished look, so the table can be a compile-time constant
// and a look is built only when asked for. The names are string literals, so the views stay valid.
struct Entry {
    std::string_view name;
    AnimalLook (*make)();
};
// Order and count matter: Derived picks by hash modulo the size, so adding, removing or moving an
// entry gives derived animals other shapes. Keep the stated 16 in step with the list, as a missing
// entry would leave a null maker that Derived could call.
constexpr std::array<Entry, 16> Table{{{"Lion", Lion},       {"Eagle", Eagle},
                                       {"Zebra", Zebra},     {"Frog", Frog},
                                       {"Panda", Panda},     {"Shark", Shark},
                                       {"Tiger", Tiger},     {"Owl", Owl},
                                       {"Penguin", Penguin}, {"Elephant", Elephant},
                                       {"Giraffe", Giraffe}, {"Octopus", Octopus},
                                       {"Fox", Fox},         {"Bear", Bear},
                                       {"Dolphin", Dolphin}, {"Koala", Koala}}};

// A look for a record outside the table: a base shape picked and recoloured by the name.
AnimalLook Derived(std::string_view name) {
    // One hash decides both shape and tint, so a name gives the same look each time. With h =
    // 0x00FF8003, h % 16 is 3, which picks Frog; the bytes 0x03, 0x80 and 0xFF give red 0.307,
    // green 0.601 and blue 0.9.
    const std::uint32_t h = Hash(name);
    AnimalLook look = Table[h % Table.size()].make();
    // Scales one byte of the hash to 0.3 to 0.9, which keeps the tint away from black and white.
    auto channel = [h](int shift) { return 0.3f + static_cast<float>((h >> shift) & 0xff) / 255.0f * 0.6f; };
    const Color tint{channel(0), channel(8), channel(16), 1.0f};
    // Only head, body and limbs take the tint. Belly, snout, ears, markings, mane and tail tip
    // keep the base animal's colours; the tip was copied from the old body colour before this
    // line.
    look.head.colour = look.body.colour = look.body.limbColour = tint;
    // Replaces the base animal's name, which the maker had put in both halves.
    look.head.from = look.body.from = std::string(name);
    return look;
}

}  // namespace

// The match is exact and case-sensitive. On false, `look` is left as it was, so the caller must
// fill it some other way.
bool BaseLook(std::string_view name, AnimalLook& look) {
    for (const Entry& e : Table)
        if (e.name == name) {
            look = e.make();
            return true;
        }
    return false;
}

AnimalLook LookOf(const Animal& animal) {
    // Parents deeper than a few levels would only come from a cyclic catalogue.
    struct Walk {
        static AnimalLook Of(const Animal& a, int depth) {
            // Both parents are needed; a record with just one is treated as a base animal. The
            // depth limit also bounds the work, since each level walks two parents: a cycle ends
            // in at most 256 records at depth 8.
            if (a.A && a.B && depth < 8) {
                AnimalLook look;
                // The parent's whole look is built and half of it dropped. If A is itself a hybrid
                // of Fox and Bear, its head is Fox's, so that is the head used here; Bear's body
                // is lost.
                look.head = Of(*a.A, depth + 1).head;
                look.body = Of(*a.B, depth + 1).body;
                return look;
            }
            AnimalLook look;
            if (BaseLook(a.name, look)) return look;
            // Reached by names outside the table, including a hybrid cut off at the depth limit,
            // which then gets a look from its own name.
            return Derived(a.name);
        }
    };
    return Walk::Of(animal, 0);
}

}  // namespace zoofold::content
