/*
 * Flattens the UI trees into one back-to-front list of graphics, then turns that list into draw
 * items. CollectUi picks and sorts the root canvases and runs one Walk per canvas, which hands
 * frame, group state and clip down from parent to child. Collecting has side effects: it raises a
 * counter kept in the engine's state and starts waiting texture work for pictures that are
 * visible. AppendUiItems does a collection of its own on each call and lets the graphics fill the
 * caller's list.
 */
#include "engine/ui/UiTraversal.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/Engine.h"
#include "engine/render/TextureRequests.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {

// Starts the put-off work of the pictures that are on screen now.
void StartShownPictures(Engine& engine, const std::vector<UiEntry>& entries) {
    TextureRequests& requests = TextureRequests::Of(engine);
    if (!requests.Waiting()) return;
    const Screen& screen = Screen::Of(engine);
    const Rect whole{0, 0, static_cast<float>(screen.Width()), static_cast<float>(screen.Height())};
    for (const UiEntry& e : entries) {
        const Texture* texture = e.graphic->ShownTexture();
        if (!texture || e.group.alpha <= 0 || e.graphic->DrawColor(1).a <= 0) continue;
        // Cutting to the screen and then to the clip leaves zero size for a picture out of view:
        // 100 wide at x = -50 keeps 50, at x = -100 keeps 0 and stays waiting.
        Rect seen = e.rect.Intersect(whole);
        if (e.clipped) seen = seen.Intersect(e.clip);
        if (seen.width > 0 && seen.height > 0) requests.Shown(texture);
    }
    requests.StartShown();
}

// Walks of the UI so far.
struct WalkCount {
    std::int64_t walks = 0;
};

struct Walk {
    const Canvas* canvas;
    std::vector<UiEntry>* out;

    // Group, clip and clipped are passed by value, so what an object changes reaches its own
    // subtree but not its siblings.
    void Visit(GameObject& o, const RectFrame& parentFrame, GroupState group, bool clipped,
               Rect clip, bool isRoot) {
        // An inactive object ends the walk for its whole subtree, while a disabled component is
        // merely skipped and the children are still visited.
        if (!o.ActiveInHierarchy()) return;
        RectFrame frame = parentFrame;
        glm::vec2 pivot{0.5f};
        // Layout needs no enabled flag.
        RectTransform* rt = o.GetComponent<RectTransform>();
        const auto live = [](const Component& c) { return c.Exists() && c.Enabled(); };
        o.ForEachComponent<CanvasGroup>([&](CanvasGroup& g) {
            if (live(g)) group = g.Apply(group);
        });
        bool masks = false;
        o.ForEachComponent<RectMask>([&](RectMask& m) { masks = masks || live(m); });
        // The root takes its frame from the canvas and uses its own RectTransform for the pivot
        // alone. A child without a RectTransform keeps its parent's frame and the centre pivot.
        if (isRoot) {
            frame = canvas->RootFrame();
        } else if (rt) {
            frame = RectTransform::ChildFrame(parentFrame, *rt);
        }
        if (rt) pivot = rt->pivot();
        const Rect rect = frame.ScreenRect();
        o.ForEachComponent<Graphic>([&](Graphic& g) {
            if (!live(g)) return;
            UiEntry e;
            e.graphic = &g;
            e.object = &o;
            e.canvas = canvas;
            e.frame = frame;
            e.rect = rect;
            e.pivot = pivot;
            e.group = group;
            e.clipped = clipped;
            e.clip = clip;
            out->push_back(e);
        });
        // A mask clips what its children draw.
        if (masks) {
            // Runs after the object's own graphics were recorded, so a mask does not cut them.
            // Nested masks narrow the clip: 0..100 met by a mask at 50..150 leaves 50..100.
            clip = clipped ? clip.Intersect(rect) : rect;
            clipped = true;
        }
        for (auto* child : o.Children()) Visit(*child, frame, group, clipped, clip, false);
    }
};

}  // namespace

std::vector<UiEntry> CollectUi(Engine& engine) {
    ++engine.State<WalkCount>().walks;
    std::vector<const Canvas*> roots;
    for (auto* c : engine.FindObjectsOfType<Canvas>())
        if (c->Enabled() && c->IsRootCanvas()) roots.push_back(c);
    // A stable sort keeps canvases of equal sortOrder in the order they were found.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    std::vector<UiEntry> out;
    for (const auto* canvas : roots) {
        Walk walk{canvas, &out};
        walk.Visit(canvas->Owner(), canvas->RootFrame(), GroupState{}, false, Rect{}, true);
    }
    StartShownPictures(engine, out);
    return out;
}

std::int64_t UiWalks(Engine& engine) {
    return engine.State<WalkCount>().walks;
}

void AppendUiItems(Engine& engine, std::vector<UiItem>& out) {
    for (const auto& e : CollectUi(engine)) {
        if (e.group.alpha <= 0) continue;
        UiDrawContext ctx;
        ctx.rect = e.rect;
        ctx.frame = e.frame;
        ctx.pivot = e.pivot;
        ctx.alpha = e.group.alpha;
        ctx.clipped = e.clipped;
        ctx.clip = e.clip;
        // The caller's list may already hold items, so the clean-up below starts at this index. An
        // index stays valid when Populate makes the vector grow; an iterator would not.
        const std::size_t before = out.size();
        e.graphic->Populate(ctx, out);
        // Fully transparent items draw nothing.
        out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(before), out.end(),
                                 [](const UiItem& item) { return item.color.a <= 0; }),
                  out.end());
    }
}

}  // namespace engine
