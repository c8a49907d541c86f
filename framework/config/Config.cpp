/*
 * Serves typed objects read from a property tree and keeps them in step as patches change that
 * tree. A request resolves its key to a sub-tree and returns the object cached for it, reads a new
 * one, or falls back to a default object held per key. Entries move between the two lists: nodes_
 * holds objects backed by data through weak pointers, defaults_ owns those without usable data.
 * Apply changes the tree first, then refreshes the live objects, swaps in the new lists and
 * notifies last. CheckUpdate tries a patch on a copy beforehand.
 */
#include "framework/config/Config.h"

#include <algorithm>

#include "framework/config/ConfigLog.h"

namespace tessary {

namespace {

PropertyTree::Kind KindOf(const ConfigNodeType& type) {
    return type.container ? PropertyTree::Kind::Array : PropertyTree::Kind::Object;
}

// The patch's sub-tree at these keys, or null when the patch does not reach that far.
const PropertyTree* PatchAt(const PropertyTree& patch, const std::vector<std::string>& components,
                            PropertyTree::Kind kind) {
    // Inner keys must lead to objects and the last one to the wanted kind. For keys a, b and an
    // array type, a must be an object and b an array; otherwise the patch counts as not touching
    // the node. With no keys the patch itself is returned.
    const PropertyTree* node = &patch;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const PropertyTree* next = node->FindTree(components[i]);
        if (next == nullptr) return nullptr;
        const bool last = i + 1 == components.size();
        if (next->GetKind() != (last ? kind : PropertyTree::Kind::Object)) return nullptr;
        node = next;
    }
    return node;
}

}  // namespace

Config::Config() : tree_(std::make_shared<PropertyTree>()) {}

// base_ is copied from *tree_, which relies on tree_ being declared before base_ in the class.
Config::Config(PropertyTree tree)
    : tree_(std::make_shared<PropertyTree>(std::move(tree))), base_(*tree_) {}

Config::~Config() = default;

void Config::ReportUnknownNodeKey(std::string_view typeName) {
    ConfigLog::ErrorFormat(
        "Unable to retrieve config node key for config node of type '{0}'. Please provide config "
        "node explicitly for this type.",
        typeName);
}

// Gives the cached object as the requested type, or null. An exact type match returns it as is;
// otherwise both types must be node types and the cast goes through ConfigNodeBase, so containers
// match exactly or not at all. The cast result shares ownership with the original object, since
// its address may differ from the one that was allocated.
std::shared_ptr<void> Config::AsType(const ConfigNodeType& requested, const Entry& entry,
                                     const std::shared_ptr<void>& object) {
    if (entry.type == &requested || entry.type->type == requested.type) return object;
    if (requested.fromNode == nullptr || entry.type->asNode == nullptr) return nullptr;
    void* cast = requested.fromNode(entry.type->asNode(object.get()));
    return cast != nullptr ? std::shared_ptr<void>(object, cast) : nullptr;
}

// An entry goes when its object has died or when the sub-tree it was read from has; in the second
// case an object still in use is no longer refreshed.
void Config::Prune() {
    std::erase_if(
        nodes_, [](const Entry& entry) { return entry.weak.expired() || entry.source.expired(); });
}

std::shared_ptr<void> Config::GetDeserializedPropertyTree(const ConfigNodeType& type,
                                                          std::string_view propertyTreeKey) {
    std::vector<std::string> components;
    bool unresolvedPart = false;
    // The keys that led to the sub-tree are kept in the entry, so that Apply can follow the same
    // path later.
    const PropertyTree::Ptr subTree =
        tree_->ResolvePtr(propertyTreeKey, KindOf(type), &components, &unresolvedPart);
    if (unresolvedPart)
        ConfigLog::WarningFormat("Requested path {0} cannot be resolved in property tree ",
                                 propertyTreeKey);

    if (subTree) {
        Prune();
        const Entry* incompatible = nullptr;
        for (const Entry& entry : nodes_) {
            // The cache matches on the identity of the sub-tree, not on the key text, so two keys
            // that resolve to the same sub-tree share one object.
            if (entry.source.lock() != subTree) continue;
            const auto object = entry.weak.lock();
            if (auto typed = AsType(type, entry, object)) return typed;
            // The search goes on after a mismatch, because one sub-tree can have several entries
            // of different types. If none fits, the error is logged and a further object is read
            // and cached next to them.
            incompatible = &entry;
        }
        if (incompatible != nullptr) {
            ConfigLog::ErrorFormat(
                "Requested property tree as type '{0}' is incompatible with instance cache (type "
                "'{1}'). This error might be caused because an incorrect type or property tree key "
                "was selected for getting a deserialized property tree from Config.",
                type.name, incompatible->type->name);
        }
        // The entry is added after the read has succeeded, so a failed read leaves nothing in
        // nodes_ and falls through to the defaults below.
        try {
            auto object = type.create();
            ConfigReadContext ctx;
            type.read(object.get(), *subTree, ctx);
            nodes_.push_back(Entry{std::string(propertyTreeKey), std::move(components), subTree,
                                   &type, object, nullptr});
            return object;
        } catch (const ConfigReadError& error) {
            ConfigLog::ErrorFormat(
                "Error while deserializing config for key {0}:\n{1}\n{2}\n{3}. Defaulting values",
                propertyTreeKey, error.what(), error.Path(), error.Value());
        }
    }

    // Defaults have no sub-tree to compare, so they are found by the exact key text and a fitting
    // type.
    for (const Entry& entry : defaults_) {
        if (entry.key != propertyTreeKey) continue;
        if (auto typed = AsType(type, entry, entry.strong)) return typed;
    }
    ConfigLog::InfoFormat("Could not find property tree data under {0}. Defaulting values!",
                          propertyTreeKey);
    auto object = type.create();
    // The strong pointer keeps the default alive without users, so later requests get the same
    // object and a later patch can fill it.
    defaults_.push_back(Entry{std::string(propertyTreeKey), {}, {}, &type, object, object});
    return object;
}

void Config::Update(const PropertyTree& patch) {
    const PropertyTree* patches[] = {&patch};
    Update(patches);
}

void Config::Update(std::span<const PropertyTree* const> patches) {
    std::vector<Step> steps;
    steps.reserve(patches.size());
    for (const PropertyTree* patch : patches) steps.push_back(Step{patch, false});
    Apply(steps);
}

void Config::Replace(const PropertyTree& counterPatch, const PropertyTree& patch) {
    const Step steps[] = {{&counterPatch, true}, {&patch, false}};
    Apply(steps);
}

// The order matters: note which patches touch which node, change the tree, refresh the objects,
// swap the lists, then notify.
void Config::Apply(std::span<const Step> steps) {
    Prune();
    // Which patches reach each live node's sub-tree (the patches' shape is all that counts).
    struct Pending {
        std::shared_ptr<void> object;
        std::vector<const PropertyTree*> touching;
    };
    // Runs parallel to nodes_, so pending[i] belongs to nodes_[i]. Its strong pointers keep the
    // objects alive while they are refreshed.
    std::vector<Pending> pending;
    pending.reserve(nodes_.size());
    for (const Entry& entry : nodes_) {
        Pending item{entry.Object(), {}};
        for (const Step& step : steps)
            if (const PropertyTree* at = PatchAt(*step.tree, entry.components, KindOf(*entry.type)))
                item.touching.push_back(at);
        pending.push_back(std::move(item));
    }

    // All steps are applied before any object is read, so objects see the final tree and not a
    // state between two patches.
    for (const Step& step : steps) {
        if (step.restore)
            tree_->Restore(*step.tree, &base_);
        else
            tree_->Update(*step.tree);
    }

    // Objects to notify, kept alive until their listeners have run.
    std::vector<std::pair<std::shared_ptr<void>, ConfigNodeBase*>> changed;
    std::vector<Entry> keptNodes;
    std::vector<Entry> newDefaults;
    // Only queues the notification. Containers have no asNode and are refreshed without one.
    auto notify = [&](const Entry& entry, const std::shared_ptr<void>& object) {
        if (entry.type->asNode != nullptr)
            changed.emplace_back(object, entry.type->asNode(object.get()));
    };
    // A full read of a new sub-tree; on failure the object is back at its defaults.
    auto readAfresh = [&](Entry& entry, const std::shared_ptr<void>& object,
                          const PropertyTree& tree) {
        // Resetting first keeps values of the old sub-tree from surviving in the new one.
        entry.type->reset(object.get());
        try {
            ConfigReadContext ctx;
            entry.type->read(object.get(), tree, ctx);
            return true;
        } catch (const ConfigReadError& error) {
            ConfigLog::ErrorFormat(
                "Error while deserializing config for key {0}:\n{1}\n{2}\n{3}. Defaulting values",
                entry.key, error.what(), error.Path(), error.Value());
            entry.type->reset(object.get());
            return false;
        }
    };

    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        Entry& entry = nodes_[i];
        const std::shared_ptr<void>& object = pending[i].object;
        if (!object) continue;
        const auto previous = entry.source.lock();
        const auto now = tree_->FollowPtr(entry.components, KindOf(*entry.type));
        // The same pointer as before means the sub-tree was changed in place, so the object can be
        // updated from the patches; without a touching patch it stays as it is and is not
        // notified.
        if (now && now == previous) {
            if (pending[i].touching.empty()) {
                keptNodes.push_back(std::move(entry));
                continue;
            }
            bool ok = true;
            try {
                ConfigReadContext ctx;
                // Each touching patch is applied against the final sub-tree. Two patches on one
                // node give two updates but a single notification.
                for (const PropertyTree* patch : pending[i].touching)
                    entry.type->update(object.get(), *now, *patch, ctx);
            } catch (const ConfigReadError& error) {
                ConfigLog::ErrorFormat(
                    "Error while deserializing config for key {0}:\n{1}\n{2}\n{3}. Defaulting "
                    "values",
                    entry.key, error.what(), error.Path(), error.Value());
                // A failure may leave the object half updated, so it goes back to its defaults.
                // Its users are still notified, as its values may have changed.
                entry.type->reset(object.get());
                ok = false;
            }
            notify(entry, object);
            if (ok) {
                keptNodes.push_back(std::move(entry));
            } else {
                // Clearing the source and taking a strong pointer turns the entry into a default,
                // which a later update tries to read again by its key.
                entry.source.reset();
                entry.strong = object;
                newDefaults.push_back(std::move(entry));
            }
        } else if (now) {  // the sub-tree was replaced in this update
            const bool ok = readAfresh(entry, object, *now);
            notify(entry, object);
            if (ok) {
                entry.source = now;
                keptNodes.push_back(std::move(entry));
            } else {
                entry.source.reset();
                entry.strong = object;
                newDefaults.push_back(std::move(entry));
            }
        } else {  // its data is gone: defaults, held like any default object
            entry.type->reset(object.get());
            notify(entry, object);
            entry.source.reset();
            entry.strong = object;
            newDefaults.push_back(std::move(entry));
        }
    }

    // Default objects whose key now has data take it.
    std::vector<Entry> keptDefaults;
    for (Entry& entry : defaults_) {
        std::vector<std::string> components;
        const auto now = tree_->ResolvePtr(entry.key, KindOf(*entry.type), &components);
        if (!now) {
            keptDefaults.push_back(std::move(entry));
            continue;
        }
        // This copy keeps the object alive when the entry gives up its strong pointer below. From
        // then on the entry holds it weakly, like other nodes with data.
        const std::shared_ptr<void> object = entry.strong;
        if (readAfresh(entry, object, *now)) {
            entry.components = std::move(components);
            entry.source = now;
            entry.weak = object;
            entry.strong.reset();
            notify(entry, object);
            keptNodes.push_back(std::move(entry));
        } else {
            keptDefaults.push_back(std::move(entry));
        }
    }
    // Joined after the loop above, so an object that has just failed or lost its data is not read
    // a second time in the same update.
    for (Entry& entry : newDefaults) keptDefaults.push_back(std::move(entry));
    nodes_ = std::move(keptNodes);
    defaults_ = std::move(keptDefaults);

    // Listeners run last, on a settled cache; they may read the configuration again.
    for (const auto& [object, node] : changed) node->NotifyContentExternallyUpdated();
    Updated.Raise();
}

// Reads into throwaway objects from a patched copy, so neither the tree nor the live objects
// change. Entries whose object has died are skipped, and so are keys without data after the patch,
// since those would take defaults and have nothing to read.
std::optional<Config::UpdateError> Config::CheckUpdate(const PropertyTree& patch) const {
    PropertyTree patched(*tree_);
    patched.Update(patch);
    auto check = [&](const Entry& entry) -> std::optional<UpdateError> {
        if (!entry.Object()) return std::nullopt;
        std::vector<std::string> components;
        const PropertyTree::Ptr now =
            patched.ResolvePtr(entry.key, KindOf(*entry.type), &components);
        if (!now) return std::nullopt;
        try {
            const std::shared_ptr<void> trial = entry.type->create();
            ConfigReadContext ctx;
            entry.type->read(trial.get(), *now, ctx);
        } catch (const ConfigReadError& error) {
            return UpdateError{entry.key, error.what(), error.Path(), error.Value()};
        }
        return std::nullopt;
    };
    for (const std::vector<Entry>* entries : {&nodes_, &defaults_})
        for (const Entry& entry : *entries)
            if (auto error = check(entry)) return error;
    return std::nullopt;
}

// Objects that callers still hold live on, but later updates no longer refresh or notify them, and
// the next request for their key makes a new object.
void Config::ClearNodeCache() {
    nodes_.clear();
    defaults_.clear();
}

// Dead entries can linger in nodes_ until the next Prune, so they are left out of the count;
// defaults are owned and count in full.
std::size_t Config::CachedObjectCount() const {
    std::size_t count = defaults_.size();
    for (const Entry& entry : nodes_)
        if (!entry.weak.expired()) ++count;
    return count;
}

}  // namespace tessary
