/*
 * Collects requests for layout and carries them out from parents to children. Setters and the
 * checks in RebuildDirty put layout roots on a dirty list kept per engine; RebuildDirty then drops
 * duplicates and roots below other marked ones and hands the rest to RebuildSubtree. Rebuild does
 * the work for one object: find its frame, fit it to its content, arrange its children, descend.
 * While that runs, a depth counter silences the marks that the layout's own writes would cause.
 */
#include "engine/ui/LayoutRebuilder.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Text.h"

namespace engine {

// A text whose preferred size a fitter uses, as it was when last laid out.
struct FittedText {
    Handle<GameObject> object;
    std::string text;
    float fontSize = 0;
    bool bold = false;
    bool wrap = false;

    // Compares the fields that were stored when the text was last fitted; a difference makes
    // RebuildDirty queue the object again.
    [[nodiscard]] bool Same(const Text& t) const {
        return t.text == text && t.fontSize == fontSize && t.bold == bold && t.wrap == wrap;
    }
};

struct LayoutRebuilder::State {
    std::vector<Handle<GameObject>> dirty;  // roots of subtrees to lay out
    std::vector<FittedText> fittedTexts;
    LayoutStats stats;
    int depth = 0;  // > 0 while laying out: the layout's own writes mark nothing
};

namespace {

bool Live(const Component& c) {
    return c.Exists() && c.Enabled();
}

bool HasLayoutGroup(const GameObject& o) {
    bool found = false;
    o.ForEachComponent<LayoutGroup>([&](LayoutGroup& g) { found = found || Live(g); });
    return found;
}

// The object whose layout places `o`: the nearest ancestor chain of layout groups above it.
GameObject& LayoutRootOf(GameObject& o) {
    // Climbs while the parent has a live layout group. With groups on A and its child B, a change
    // in B's child C starts the layout at A; without a group on the parent the object is its own
    // root.
    GameObject* root = &o;
    while (GameObject* p = root->Parent()) {
        if (!HasLayoutGroup(*p)) break;
        root = p;
    }
    return *root;
}

// The topmost canvas above or on `o`, or null outside every canvas.
const Canvas* RootCanvasOf(const GameObject& o) {
    // Walks all the way up and overwrites earlier finds, so the last canvas met is the topmost.
    const Canvas* found = nullptr;
    for (const GameObject* p = &o; p; p = p->Parent())
        if (const auto* c = p->GetComponent<Canvas>()) found = c;
    return found;
}

bool SameFrame(const RectFrame& a, const RectFrame& b) {
    return a.origin == b.origin && a.scale == b.scale && a.size == b.size;
}

// Preferred size of an object's own content: its layout group, else its text (returned in
// `text`, since the layout watches it for changes).
bool PreferredOf(const GameObject& o, glm::vec2 current, glm::vec2& out, const Text*& text) {
    text = nullptr;
    for (auto* g : o.GetComponents<LayoutGroup>())
        if (g->Enabled()) {
            out = g->PreferredSize(current);
            return true;
        }
    if (auto* t = o.GetComponent<Text>(); t && t->Enabled()) {
        // Height depends on wrapping, so it is measured for the width the object has now.
        out = {t->PreferredWidth(), t->PreferredHeight(current.x)};
        text = t;
        return true;
    }
    return false;
}

// Keeps one record per living object: an existing one is updated, otherwise a new one is added.
void Remember(std::vector<FittedText>& texts, GameObject& o, const Text& t) {
    FittedText* record = nullptr;
    for (auto& r : texts)
        if (r.object.Raw() == &o && r.object.Exists()) record = &r;
    if (!record) record = &texts.emplace_back();
    record->object = &o;
    record->text = t.text;
    record->fontSize = t.fontSize;
    record->bold = t.bold;
    record->wrap = t.wrap;
}

}  // namespace

// The order matters: fitting changes the size that Arrange receives, and Arrange writes the
// anchors and sizes from which the children's frames are computed in the recursion.
void LayoutRebuilder::Rebuild(State& state, GameObject& o, const RectFrame& parentFrame,
                              bool isRootCanvas) {
    ++state.stats.objectsLaidOut;
    RectFrame frame = parentFrame;
    auto* rt = o.GetComponent<RectTransform>();
    if (isRootCanvas) {
        frame = o.GetComponent<Canvas>()->RootFrame();
    } else if (rt) {
        frame = RectTransform::ChildFrame(parentFrame, *rt);
        auto* fitter = o.GetComponent<ContentSizeFitter>();
        glm::vec2 preferred;
        const Text* text = nullptr;
        if (fitter && fitter->Enabled() && PreferredOf(o, frame.size, preferred, text)) {
            if (text) Remember(state.fittedTexts, o, *text);
            // The fitted size replaces the anchored size: sizeDelta is what the anchors leave.
            const glm::vec2 anchored = parentFrame.size * (rt->anchorMax_ - rt->anchorMin_);
            // Example: a parent 400 wide with anchors at 0.25 and 0.75 leaves 200, so a preferred
            // width of 260 needs a sizeDelta of 60. An axis that is not fitted keeps its value.
            glm::vec2 size = rt->sizeDelta_;
            if (fitter->horizontalFit() == FitMode::PreferredSize)
                size.x = preferred.x - anchored.x;
            if (fitter->verticalFit() == FitMode::PreferredSize) size.y = preferred.y - anchored.y;
            rt->SetSizeDelta(size);
            // The first frame was computed with the old sizeDelta, and a new size also moves the
            // origin through the pivot.
            frame = RectTransform::ChildFrame(parentFrame, *rt);
        }
    }
    for (auto* g : o.GetComponents<LayoutGroup>())
        if (g->Enabled()) g->Arrange(frame.size);
    for (auto* child : o.Children())
        if (child->ActiveInHierarchy()) Rebuild(state, *child, frame, false);
}

void LayoutRebuilder::RebuildSubtree(State& state, GameObject& o) {
    ++state.stats.rebuilds;
    // A counter, raised before any write and lowered after the last, so that setters called in
    // between queue nothing.
    ++state.depth;
    auto* canvas = o.GetComponent<Canvas>();
    if (canvas && canvas->IsRootCanvas()) {
        // Remembered so that RebuildDirty can tell when the canvas's frame on screen has changed.
        canvas->laidOutFrame_ = canvas->RootFrame();
        canvas->laidOut_ = true;
        Rebuild(state, o, canvas->laidOutFrame_, true);
    } else {
        // Starting below the canvas, the frame above has to be computed from the ancestors, which
        // are not laid out again themselves.
        const RectFrame parent = o.Parent() ? RectTransform::FrameOf(*o.Parent())
                                            : RectTransform::ScreenFrame(o.GetEngine());
        Rebuild(state, o, parent, false);
    }
    --state.depth;
}

// Starts at exactly this rectangle, without climbing to its layout root, and leaves queued marks
// in place for the next RebuildDirty.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
    RebuildSubtree(root.GetEngine().State<State>(), root.Owner());
}

void LayoutRebuilder::RebuildAll(Engine& engine) {
    State& state = engine.State<State>();
    for (auto* c : engine.FindObjectsOfType<Canvas>())
        if (c->Enabled() && c->IsRootCanvas()) RebuildSubtree(state, c->Owner());
}

// The flag keeps a rectangle from entering the list twice. Objects without a RectTransform have no
// flag, so they can repeat here and are filtered in RebuildDirty.
void LayoutRebuilder::Queue(State& state, GameObject& root) {
    if (auto* rt = root.GetComponent<RectTransform>()) {
        if (rt->layoutQueued_) return;
        rt->layoutQueued_ = true;
    }
    state.dirty.emplace_back(&root);
}

void LayoutRebuilder::MarkLayoutDirty(GameObject& object) {
    State& state = object.GetEngine().State<State>();
    // Without this, the sizes and anchors written during a layout would request another one.
    if (state.depth > 0) return;
    Queue(state, LayoutRootOf(object));
}

void LayoutRebuilder::MarkPlacementChanged(GameObject& object) {
    State& state = object.GetEngine().State<State>();
    if (state.depth > 0) return;
    if (GameObject* parent = object.Parent(); parent && HasLayoutGroup(*parent))
        Queue(state, LayoutRootOf(object));
}

void LayoutRebuilder::RebuildDirty(Engine& engine) {
    State& state = engine.State<State>();
    std::vector<Canvas*> canvases;
    for (auto* c : engine.FindObjectsOfType<Canvas>())
        if (c->Enabled() && c->IsRootCanvas()) canvases.push_back(c);

    Engine::HierarchyChanges changes = engine.TakeHierarchyChanges();
    // After an overflow the list of changes can't be relied on, so every enabled root canvas is
    // laid out afresh.
    if (changes.overflowed)
        for (auto* c : canvases) c->laidOut_ = false;
    for (const auto& h : changes.objects)
        if (GameObject* o = h.Get(); o && RootCanvasOf(*o)) Queue(state, LayoutRootOf(*o));
    // The predicate does two jobs: it removes records of objects that are gone and queues those
    // whose text differs. The record itself is refreshed later, by Remember.
    std::erase_if(state.fittedTexts, [&](const FittedText& r) {
        GameObject* o = r.object.Get();
        if (!o) return true;
        if (const auto* t = o->GetComponent<Text>(); t && !r.Same(*t))
            Queue(state, LayoutRootOf(*o));
        return false;
    });
    for (auto* c : canvases)
        if (!c->laidOut_ || !SameFrame(c->laidOutFrame_, c->RootFrame())) Queue(state, c->Owner());
    if (state.dirty.empty()) return;

    std::vector<Handle<GameObject>> dirty = std::move(state.dirty);
    state.dirty.clear();
    // All marks are gathered before any is tested, because a descendant can stand ahead of its
    // ancestor in the list. The flags are cleared here so that later changes can queue the
    // rectangles again.
    std::unordered_set<const GameObject*> marked;
    for (const auto& h : dirty)
        if (GameObject* o = h.Get()) {
            marked.insert(o);
            if (auto* rt = o->GetComponent<RectTransform>()) rt->layoutQueued_ = false;
        }
    std::unordered_set<const GameObject*> done;
    for (const auto& h : dirty) {
        GameObject* o = h.Get();
        if (!o || !o->ActiveInHierarchy() || !done.insert(o).second) continue;
        // A marked ancestor lays out this object too, so with A and its grandchild marked only A
        // is rebuilt.
        bool covered = false;
        for (const GameObject* p = o->Parent(); p && !covered; p = p->Parent())
            covered = marked.contains(p);
        if (covered) continue;
        const Canvas* canvas = RootCanvasOf(*o);
        if (!canvas || !canvas->Enabled()) continue;
        RebuildSubtree(state, *o);
    }
}

LayoutStats LayoutRebuilder::Stats(Engine& engine) {
    return engine.State<State>().stats;
}

}  // namespace engine
