/*
 * Checks that animal looks, models, icons and UI sprites agree with one another. Models are built
 * in the fixture's engine and flattened into parts and colours keyed by path, which are then
 * compared between animals, between a hybrid and its parents, and piece by piece with the list
 * icons are drawn from. Icons are judged by pixel statistics, first through the direct builder and
 * then through the background one, which hands out an empty texture and fills it after a finish
 * call or a later frame. Sprites are compared by size and hash. Animal records come from
 * AnimalDatabase by pointer, so a test that alters one has to put it back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "engine/render/TextureLibrary.h"
#include "engine/scene/MeshRenderer.h"
#include "game/catalogue/AnimalDatabase.h"
#include "game/content/AnimalIcons.h"
#include "game/content/AnimalLook.h"
#include "game/content/AnimalModels.h"
#include "game/content/ContentKit.h"
#include "game/content/SpriteArt.h"
#include "game/view/AnimalModelFactory.h"
#include "tests/game/GameFixture.h"

using namespace zoofold;
using engine::GameObject;

namespace {

// Each name has to resolve both through BaseLook and as a database record, because the first test
// looks it up in both places.
const std::vector<std::string> BaseNames{
    "Lion",    "Eagle",    "Zebra",   "Frog",    "Panda", "Shark", "Tiger",   "Owl",
    "Penguin", "Elephant", "Giraffe", "Octopus", "Fox",   "Bear",  "Dolphin", "Koala"};

// Names of the parts a model carries, with the colours they are drawn in, by path.
struct Signature {
    std::set<std::string> parts;
    // Only objects with a MeshRenderer get an entry, so grouping nodes appear in parts but not
    // here.
    std::map<std::string, std::array<int, 3>> colours;
};

// Goes depth first and puts the starting object's own name at the front, so a walk from Pivot
// gives Pivot, Pivot/Head, Pivot/Head/Skull. Siblings that share a name also share a path: the set
// keeps one entry and the later colour replaces the earlier.
void Walk(const GameObject& o, const std::string& path, Signature& out) {
    const std::string here = path.empty() ? o.Name() : path + "/" + o.Name();
    out.parts.insert(here);
    // Adding 0.5 before the cast rounds a channel to the nearest whole number: 0.5 * 255 + 0.5 is
    // 128.
    if (const auto* r = o.GetComponent<engine::MeshRenderer>())
        out.colours[here] = {int(r->color.r * 255 + 0.5f), int(r->color.g * 255 + 0.5f),
                             int(r->color.b * 255 + 0.5f)};
    for (const auto* child : o.Children()) Walk(*child, here, out);
}

class ArtModelsTest : public game_test::GameFixture {
  protected:
    // The shipped catalogue: the sixteen base animals and their hybrids.
    Signature Model(const Animal& animal) {
        // The model must have a Pivot object, since the result of Find is dereferenced at once.
        GameObject* model = content::BuildAnimalModel(E(), animal);
        Signature s;
        Walk(*model->Find("Pivot"), "", s);
        // The signature holds copies of names and colours, so it outlives the model. Destroying at
        // once keeps models from piling up in the engine when a test builds many.
        E().DestroyImmediate(model);
        return s;
    }
    // Gives access to the record itself, not a copy, so the name has to be one that the database
    // holds.
    Animal& Named(const std::string& name) {
        Animal* a = AnimalDatabase::Find(name);
        EXPECT_NE(a, nullptr) << name;
        return *a;
    }
};

TEST_F(ArtModelsTest, EveryBaseAnimalHasItsOwnLookAndItsOwnModel) {
    std::map<std::string, std::string> seen;  // signature text -> animal
    for (const std::string& name : BaseNames) {
        content::AnimalLook look;
        ASSERT_TRUE(content::BaseLook(name, look)) << name;
        const Signature s = Model(Named(name));
        EXPECT_TRUE(s.parts.count("Pivot/Head/Skull")) << name;
        EXPECT_TRUE(s.parts.count("Pivot/Body/Shape")) << name;
        // Set and map iterate in sorted order, so equal models give equal text whatever order
        // their parts were built in. A part adds text such as Pivot/Head; and a colour adds
        // Pivot/Head/Skull=200,150,90; so a difference in either one sets two animals apart.
        std::string key;
        for (const auto& p : s.parts) key += p + ";";
        for (const auto& [path, c] : s.colours)
            key += path + "=" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                   std::to_string(c[2]) + ";";
        // emplace leaves an existing entry alone and returns it, so on a clash `it` names the
        // earlier animal for the message.
        auto [it, fresh] = seen.emplace(key, name);
        EXPECT_TRUE(fresh) << name << " looks exactly like " << it->second;
    }
}

TEST_F(ArtModelsTest, BaseAnimalsDifferInTheFeaturesThatMakeThemRecognisable) {
    struct Case {
        std::string animal;
        std::string part;
        bool has;
    };
    // Parts that must be absent matter as much as those that must be present: a mane given to
    // every cat would pass for the Lion and fail for the Tiger.
    const Case cases[] = {
        {"Eagle", "Pivot/Wings/Wing_L", true},
        {"Lion", "Pivot/Wings", false},
        {"Lion", "Pivot/Head/Mane", true},
        {"Tiger", "Pivot/Head/Mane", false},
        {"Zebra", "Pivot/Body/Markings/Stripe0", true},
        {"Tiger", "Pivot/Body/Markings/Stripe0", true},
        {"Elephant", "Pivot/Head/Trunk0", true},
        {"Elephant", "Pivot/Head/Tusk_L", true},
        {"Giraffe", "Pivot/Body/Neck", true},
        {"Giraffe", "Pivot/Head/Horn_L", true},
        {"Shark", "Pivot/Fin", true},
        {"Shark", "Pivot/Legs/Leg_FL", false},
        {"Octopus", "Pivot/Legs/Tentacle_7", true},
        {"Penguin", "Pivot/Legs/Leg_BL", false},
        {"Panda", "Pivot/Head/Eye_LPatch", true},
        {"Fox", "Pivot/Tail/Tip", true},
        {"Frog", "Pivot/Tail", false},
        {"Owl", "Pivot/Head/Ear_L", true},
    };
    for (const Case& c : cases) {
        const Signature s = Model(Named(c.animal));
        // Walk records a parent as well as its children, so the absence of Pivot/Wings rules out
        // everything below it too. A set holds a path once at most, which makes the count 0 or 1.
        EXPECT_EQ(s.parts.count(c.part) == 1, c.has) << c.animal << " " << c.part;
    }
}

TEST_F(ArtModelsTest, AHybridTakesItsHeadFromParentAAndItsBodyFromParentB) {
    // The Elephant and Eagle pair is preferred. Without it, the first record with two different
    // parents that are not hybrids themselves will do, so the test does not depend on that one
    // pair being in the catalogue.
    Animal* hybrid = nullptr;
    for (Animal* a : AnimalDatabase::AllAnimals())
        if (a->A && a->B && a->A->name == "Elephant" && a->B->name == "Eagle") hybrid = a;
    if (!hybrid)
        for (Animal* a : AnimalDatabase::AllAnimals())
            if (a->A && a->B && !a->A->A && !a->B->A && a->A != a->B) {
                hybrid = a;
                break;
            }
    ASSERT_NE(hybrid, nullptr);
    const content::AnimalLook look = content::LookOf(*hybrid);
    EXPECT_EQ(look.head.from, hybrid->A->name);
    EXPECT_EQ(look.body.from, hybrid->B->name);

    const Signature h = Model(*hybrid);
    const Signature a = Model(*hybrid->A);
    const Signature b = Model(*hybrid->B);
    std::size_t fromA = 0;
    std::size_t fromB = 0;
    for (const auto& [path, colour] : h.colours) {
        // rfind with start position 0 tests for a prefix only. Pivot/Head/Skull is looked up in
        // the first parent's model, while everything outside the head, legs and tail included, is
        // looked up in the second's.
        const bool head = path.rfind("Pivot/Head", 0) == 0;
        const auto& parent = head ? a.colours : b.colours;
        auto it = parent.find(path);
        // This has to be an ASSERT, because the next line reads through the iterator.
        ASSERT_NE(it, parent.end()) << path << " is in neither parent's model";
        EXPECT_EQ(it->second, colour) << path;
        (head ? fromA : fromB) += 1;
    }
    // Keeps the loop from passing with little or nothing to compare: each side must supply at
    // least four coloured parts.
    EXPECT_GT(fromA, 3u);
    EXPECT_GT(fromB, 3u);
    // A hybrid of hybrids still resolves to base animals on both sides.
    for (Animal* x : AnimalDatabase::AllAnimals())
        if (x->A && x->A->A) {
            // BaseLook has to accept both source names, so a look that names an intermediate
            // hybrid fails here. The first such record is enough, and the loop then stops.
            content::AnimalLook deep = content::LookOf(*x);
            content::AnimalLook base;
            EXPECT_TRUE(content::BaseLook(deep.head.from, base)) << x->name;
            EXPECT_TRUE(content::BaseLook(deep.body.from, base)) << x->name;
            break;
        }
}

// Pixel statistics of a rendered icon: the share of opaque pixels and their mean colour.
struct IconStats {
    double coverage = 0;
    int extent = 0;  // larger side of the opaque pixels' bounding box
    // Means over the opaque pixels alone, on a scale of 0 to 255, so the empty background does not
    // darken them. They stay 0 when no pixel is opaque.
    double r = 0, g = 0, b = 0;
};

// Expects four bytes to a pixel, row by row, with alpha last, and a width and height above zero,
// since both are divisors. A pixel with alpha 128 or less counts as transparent.
IconStats Stats(const engine::Texture& t) {
    IconStats s;
    std::size_t opaque = 0;
    // The bounds start inside out, so the first opaque pixel sets all four of them.
    int x0 = t.width, y0 = t.height, x1 = -1, y1 = -1;
    for (std::size_t i = 0; i + 3 < t.pixels.size(); i += 4)
        if (t.pixels[i + 3] > 128) {
            // Turns a byte offset into a position: at a width of 256, i = 1032 is pixel 258, which
            // is x = 2, y = 1.
            const int x = int(i / 4) % t.width;
            const int y = int(i / 4) / t.width;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
            ++opaque;
            s.r += t.pixels[i];
            s.g += t.pixels[i + 1];
            s.b += t.pixels[i + 2];
        }
    s.coverage = double(opaque) / double(t.width * t.height);
    // Both bounds are inclusive, hence the + 1: columns 10 to 19 span 10 pixels. With no opaque
    // pixel the bounds are still inside out, so the extent is set to 0 instead.
    s.extent = opaque ? std::max(x1 - x0, y1 - y0) + 1 : 0;
    // Without this check an empty picture would divide 0 by 0 and give NaN for the means.
    if (opaque) {
        s.r /= double(opaque);
        s.g /= double(opaque);
        s.b /= double(opaque);
    }
    return s;
}

// The pieces an icon is drawn from are made without the engine; they must be the model's parts.
TEST_F(ArtModelsTest, ModelPiecesAreTheModelsPartsAsPlaced) {
    std::vector<Animal*> animals;
    for (const std::string& name :
         {std::string("Lion"), std::string("Eagle"), std::string("Octopus")})
        animals.push_back(&Named(name));
    for (Animal* a : AnimalDatabase::AllAnimals())
        if (a->Craftable && a->A && a->B) {
            animals.push_back(a);  // a hybrid too
            break;
        }
    for (const Animal* animal : animals) {
        SCOPED_TRACE(animal->name);
        GameObject* model = content::BuildAnimalModel(E(), *animal);
        std::vector<const engine::MeshRenderer*> parts;
        // A std::function, because the lambda has to call itself by name. It takes an object's own
        // renderers before those of its children, and the piece list must follow the same order,
        // since the two are compared by index.
        std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
            for (const auto* r : o.GetComponents<engine::MeshRenderer>()) parts.push_back(r);
            for (const auto* c : o.Children()) walk(*c);
        };
        walk(*model->Find("Pivot"));
        const auto pieces =
            content::AnimalModelPieces(content::LookOf(*animal), animal->animation.IsFlyingType);
        // The loop indexes both lists by one count, so unequal lengths must stop the test here.
        ASSERT_EQ(pieces.size(), parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(pieces[i].mesh, parts[i]->mesh) << i;
            EXPECT_EQ(pieces[i].colour, parts[i]->color) << i;
            // A world matrix takes in every transform above the part, so a change in a parent's
            // placement shows up here as well.
            EXPECT_EQ(pieces[i].world, parts[i]->Owner().GetTransform().WorldMatrix()) << i;
        }
        // `parts` points into the model, so the model may go only after the comparison.
        E().DestroyImmediate(model);
    }
}

TEST_F(ArtModelsTest, IconsShowTheModelFramedOnATransparentBackground) {
    // Set before the first request, because a repeated request returns the texture made earlier.
    AnimalModelFactory::SetIconBuilder(E(), &content::BuildAnimalIcon);
    for (const std::string& name :
         {std::string("Lion"), std::string("Giraffe"), std::string("Shark")}) {
        auto icon = AnimalModelFactory::Icon(E(), Named(name).Icon);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->width, content::IconSize) << name;
        const IconStats s = Stats(*icon);
        EXPECT_GT(s.coverage, 0.05) << name;
        // Multiplying first matters in whole numbers, as 6 / 10 alone would be 0. For a size of
        // 100 the larger side must exceed 60. Extent is used because a thin animal can fill the
        // frame and still cover few pixels.
        EXPECT_GT(s.extent, content::IconSize * 6 / 10) << name << ": framed to fill the icon";
        EXPECT_LT(s.coverage, 0.8) << name << ": and leaves a transparent margin";
        // The corners are background.
        EXPECT_EQ(icon->pixels[3], 0) << name;
        // The last byte is the alpha of the last pixel, as pixels[3] is that of the first, so
        // these are opposite corners.
        EXPECT_EQ(icon->pixels[icon->pixels.size() - 1], 0) << name;
        EXPECT_EQ(AnimalModelFactory::Icon(E(), Named(name).Icon), icon) << "made once";
    }
    // A lion is mostly warm, a shark mostly cool.
    const IconStats lion = Stats(*AnimalModelFactory::Icon(E(), Named("Lion").Icon));
    const IconStats shark = Stats(*AnimalModelFactory::Icon(E(), Named("Shark").Icon));
    EXPECT_GT(lion.r, lion.b + 30);
    EXPECT_GT(shark.b, shark.r);
    // No record with the id: the swatch stays.
    EXPECT_EQ(AnimalModelFactory::Icon(E(), "NoSuchIcon")->width, 8);
}

// Counts the entries in the icon cache directory. The error_code forms do not throw for file
// system errors: a missing directory gives 0, and an error on the way ends the count.
std::size_t CachedIcons(engine::Engine& e) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(content::IconCacheDirectory(e), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

TEST_F(ArtModelsTest, BackgroundIconsMatchTheDrawnOnesAndComeFromTheCacheUntilTheArtChanges) {
    const auto drawn = content::RenderAnimalIcon(E(), Named("Lion"));
    // Taken after the direct render, so whatever that may add is left out. The later checks are
    // all differences from these counts.
    const content::IconWork before = content::AnimalIconWork(E());

    // At once: a transparent icon of the full size, filled in when the workers are done.
    auto first = content::BuildAnimalIconLater(E(), Named("Lion").Icon);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, content::IconSize);
    EXPECT_TRUE(first->transparent);
    EXPECT_EQ(Stats(*first).coverage, 0.0);
    // The picture goes into the texture already handed out: the same pointer is empty above and
    // holds the drawn pixels below.
    content::FinishAnimalIcons(E());
    EXPECT_EQ(content::PendingAnimalIcons(E()), 0);
    EXPECT_FALSE(first->transparent);
    EXPECT_EQ(first->pixels, drawn->pixels);
    EXPECT_GT(first->version, 0u);
    EXPECT_EQ(content::AnimalIconWork(E()).drawn, before.drawn + 1);
    EXPECT_EQ(CachedIcons(E()), 1u);

    // The same art again: read back from the cache, pixel for pixel.
    auto again = content::BuildAnimalIconLater(E(), Named("Lion").Icon);
    content::FinishAnimalIcons(E());
    EXPECT_EQ(again->pixels, drawn->pixels);
    EXPECT_EQ(content::AnimalIconWork(E()).fromCache, before.fromCache + 1);

    // A damaged cache file is drawn anew and replaced.
    for (const auto& f : std::filesystem::directory_iterator(content::IconCacheDirectory(E())))
        std::ofstream(f.path(), std::ios::trunc) << "not a picture";
    auto repaired = content::BuildAnimalIconLater(E(), Named("Lion").Icon);
    content::FinishAnimalIcons(E());
    EXPECT_EQ(repaired->pixels, drawn->pixels);
    // One draw for the first request and one for the repair; the cache read between them added
    // none.
    EXPECT_EQ(content::AnimalIconWork(E()).drawn, before.drawn + 2);

    // A changed record changes the art (a hybrid with its parents swapped): drawn anew, not
    // taken from the cache.
    Animal* hybrid = nullptr;
    // The parents must differ, as swapping two equal ones would leave the art unchanged.
    for (Animal* a : AnimalDatabase::AllAnimals())
        if (a->A && a->B && a->A != a->B && !hybrid) hybrid = a;
    ASSERT_NE(hybrid, nullptr);
    auto asShipped = content::BuildAnimalIconLater(E(), hybrid->Icon);
    content::FinishAnimalIcons(E());
    // The shipped icon is finished before the record changes, so no pending work can see the
    // swapped parents.
    std::swap(hybrid->A, hybrid->B);
    auto swapped = content::BuildAnimalIconLater(E(), hybrid->Icon);
    content::FinishAnimalIcons(E());
    // Undone as soon as the second icon is finished, ahead of the checks, so the record is back in
    // order whatever they find.
    std::swap(hybrid->A, hybrid->B);
    // The four draws are the Lion, the Lion repaired, the hybrid and the hybrid swapped.
    EXPECT_EQ(content::AnimalIconWork(E()).drawn, before.drawn + 4);
    EXPECT_NE(swapped->pixels, asShipped->pixels);
    // One file for the Lion and two for the hybrid: swapped art is stored beside the shipped art,
    // while the repair reused the damaged file's place. A repair under a new name would make four.
    EXPECT_EQ(CachedIcons(E()), 3u);
    EXPECT_EQ(content::BuildAnimalIconLater(E(), "NoSuchIcon"), nullptr);
}

TEST_F(ArtModelsTest, HeadlessFramesShowBackgroundIconsFromTheSecondFrameAfterTheyWereAskedFor) {
    AnimalModelFactory::SetIconBuilder(E(), &content::BuildAnimalIconLater);
    E().StepFrames(3);
    std::vector<std::shared_ptr<const engine::Texture>> icons;
    for (const std::string& name : BaseNames)
        icons.push_back(AnimalModelFactory::Icon(E(), Named(name).Icon));
    // The next frame does not wait for them; the one after does.
    E().StepFrames(1);
    E().StepFrames(1);
    // No finish call is made in this test, so the frames alone have to bring the count to 0.
    EXPECT_EQ(content::PendingAnimalIcons(E()), 0);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        EXPECT_GT(Stats(*icons[i]).coverage, 0.05) << BaseNames[i];
        // Compared by pointer: the finished picture must be in the texture given out at the first
        // request, so that holders of it need not ask again.
        EXPECT_EQ(AnimalModelFactory::Icon(E(), Named(BaseNames[i]).Icon), icons[i]) << "made once";
    }
}

// The UI pictures, pixel for pixel as shipped: the painter steps over runs of pixels it can
// tell apart without evaluating them, which must not change a single one.
TEST_F(ArtModelsTest, SpritePicturesArePaintedExactlyAsShipped) {
    struct Pinned {
        const char* id;
        int width, height;
        std::uint64_t hash;  // FNV-1a of the RGBA bytes
    };
    namespace s = content::sprites;
    // A deliberate change to a picture needs its entry here renewed; the failing check prints the
    // new hash in hex. The values hold only for the start value and multiplier used in the loop
    // below.
    const Pinned pinned[] = {
        {s::Panel, 256, 256, 0xf6f1e69be5c0dffbull},
        {s::Button, 256, 96, 0xfa3911d76a024a1bull},
        {s::ButtonSelected, 256, 96, 0x167a3ea55c2e5da3ull},
        {s::Merge, 256, 96, 0x8206dee5e43b7a13ull},
        {s::MergeAgain, 256, 96, 0xb7733318bf461fa3ull},
        {s::AnimalBase, 128, 128, 0x3e217eeffea3f7bbull},
        {s::AnimalHybrid, 128, 128, 0x82c843b86d97981full},
        {s::AnimalLocked, 128, 128, 0x0d316290f62e0ed7ull},
        {s::AnimalVideo, 128, 128, 0x0cdb280366c45d6bull},
        {s::Outline, 128, 128, 0x0b1241a765809d53ull},
        {s::VideoBadge, 64, 64, 0x737fd7b86d779e84ull},
        {s::Finger, 64, 64, 0xed1bfacc20ef2f43ull},
        {s::Run, 64, 64, 0xc412d1eb29d48923ull},
        {s::Fly, 64, 64, 0x40ea4fb82e82a7b3ull},
        {s::Show, 64, 64, 0xa7f27806711c1683ull},
        {s::Hide, 64, 64, 0x62354a0407baf183ull},
    };
    content::RegisterSpriteArt(E());
    for (const Pinned& p : pinned) {
        SCOPED_TRACE(p.id);
        const auto picture = engine::TextureLibrary::Of(E()).Find(p.id);
        ASSERT_NE(picture, nullptr);
        // The size needs its own check, since the hash sees only a run of bytes: 128 by 32 has as
        // many as 64 by 64.
        EXPECT_EQ(picture->width, p.width);
        EXPECT_EQ(picture->height, p.height);
        std::uint64_t h = 1469598103934665603ull;
        // Unsigned overflow wraps by definition, so the result is the same on every platform.
        for (const std::uint8_t byte : picture->pixels) h = (h ^ byte) * 1099511628211ull;
        EXPECT_EQ(h, p.hash) << std::hex << "0x" << h;
    }
}

}  // namespace
