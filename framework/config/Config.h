#pragma once
// A loaded configuration: the property tree, the node objects already read from its sub-trees
// (held weakly: an object nobody uses may be dropped and read again) and the default objects
// made for keys without data. Patches merge into the tree and refresh live nodes in place.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/events/CallbackList.h"
#include "framework/config/ConfigNode.h"
#include "framework/config/ConfigSerializer.h"
#include "framework/config/PropertyTree.h"

namespace tessary {

// What the store needs to know about a node type at run time.
struct ConfigNodeType {
    std::string name;
    std::type_index type;
    bool container = false;  // read from an array (GetDeserializedContainer)
    std::shared_ptr<void> (*create)() = nullptr;
    void (*read)(void*, const PropertyTree&, ConfigReadContext&) = nullptr;
    void (*update)(void*, const PropertyTree&, const PropertyTree&, ConfigReadContext&) = nullptr;
    void (*reset)(void*) = nullptr;
    // Node types only: the object as a node, and a node as this type (null when it is not one).
    ConfigNodeBase* (*asNode)(void*) = nullptr;
    void* (*fromNode)(ConfigNodeBase*) = nullptr;

    template <class T>
    [[nodiscard]] static const ConfigNodeType& Of();
    template <class T>
    [[nodiscard]] static const ConfigNodeType& ContainerOf();
};

class Config {
  public:
    // An empty configuration: every node at its defaults.
    Config();
    explicit Config(PropertyTree tree);
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;
    ~Config();

    [[nodiscard]] const PropertyTree& Tree() const noexcept { return *tree_; }

    // The node object for `propertyTreeKey` (a key or a "/" path): the cached one read from
    // that very sub-tree, else a new one read from it, else the default object for the key.
    template <class T>
    [[nodiscard]] std::shared_ptr<T> GetDeserializedPropertyTree(std::string_view propertyTreeKey) {
        return std::static_pointer_cast<T>(
            GetDeserializedPropertyTree(ConfigNodeType::Of<T>(), propertyTreeKey));
    }
    [[nodiscard]] std::shared_ptr<void> GetDeserializedPropertyTree(
        const ConfigNodeType& type, std::string_view propertyTreeKey);
    // The same for an array.
    template <class T>
    [[nodiscard]] std::shared_ptr<std::vector<T>> GetDeserializedContainer(
        std::string_view propertyTreeKey) {
        return std::static_pointer_cast<std::vector<T>>(
            GetDeserializedPropertyTree(ConfigNodeType::ContainerOf<T>(), propertyTreeKey));
    }
    [[nodiscard]] std::shared_ptr<void> GetDeserializedContainer(const ConfigNodeType& type,
                                                                 std::string_view propertyTreeKey) {
        return GetDeserializedPropertyTree(type, propertyTreeKey);
    }

    // The node of a plain-object node type, under the key derived from its type; for any other
    // type an error line and null.
    template <class T>
    [[nodiscard]] std::shared_ptr<T> GetConfigNode() {
        if constexpr (JsonConfigNodeType<T>) {
            return GetDeserializedPropertyTree<T>(JsonConfigNode::KeyFor<T>());
        } else {
            ReportUnknownNodeKey(ConfigNodeType::Of<T>().name);
            return nullptr;
        }
    }

    // Merges a patch into the tree, then refreshes every live node whose sub-tree it touched and
    // raises their UpdatedExternally.
    void Update(const PropertyTree& patch);
    // Several patches merged in order, with one refresh and one notification per node.
    void Update(std::span<const PropertyTree* const> patches);
    // Undoes a patch with its counter-patch (PropertyTree::Restore, against the tree this
    // configuration was built from) and merges `patch`, with one refresh and one notification
    // per node.
    void Replace(const PropertyTree& counterPatch, const PropertyTree& patch);

    // Raised at the end of every Update and Replace, after the nodes' own notifications.
    engine::CallbackList<> Updated;

    // Reads every live node (and default object) that `patch` reaches from a patched copy of the
    // tree, changing nothing: the first read error (key, message, path, value) when one would
    // fail, nullopt when all read.
    struct UpdateError {
        std::string key;
        std::string message;
        std::string path;
        std::string value;
    };
    [[nodiscard]] std::optional<UpdateError> CheckUpdate(const PropertyTree& patch) const;

    // Forgets every cached and default node object.
    void ClearNodeCache();
    // Live cached objects, defaults included.
    [[nodiscard]] std::size_t CachedObjectCount() const;

  private:
    struct Entry {
        std::string key;
        std::vector<std::string> components;  // keys that reached the sub-tree
        std::weak_ptr<PropertyTree> source;   // null for default objects
        const ConfigNodeType* type = nullptr;
        std::weak_ptr<void> weak;
        std::shared_ptr<void> strong;  // default objects are held
        [[nodiscard]] std::shared_ptr<void> Object() const { return strong ? strong : weak.lock(); }
    };

    static void ReportUnknownNodeKey(std::string_view typeName);
    [[nodiscard]] static std::shared_ptr<void> AsType(const ConfigNodeType& requested,
                                                      const Entry& entry,
                                                      const std::shared_ptr<void>& object);
    void Prune();
    // One step of an update: a patch merged, or a counter-patch restored.
    struct Step {
        const PropertyTree* tree;
        bool restore;
    };
    void Apply(std::span<const Step> steps);

    std::shared_ptr<PropertyTree> tree_;
    // The tree as built, before any patch.
    PropertyTree base_;
    std::vector<Entry> nodes_;     // read from a sub-tree, held weakly
    std::vector<Entry> defaults_;  // made for keys without data
};

template <class T>
const ConfigNodeType& ConfigNodeType::Of() {
    static const ConfigNodeType type = [] {
        ConfigNodeType made{std::string(), std::type_index(typeid(T))};
        if constexpr (requires { T::FullName; })
            made.name = std::string(T::FullName);
        else
            made.name = config_detail::TypeDisplayName(typeid(T));
        made.create = []() -> std::shared_ptr<void> { return std::make_shared<T>(); };
        made.read = [](void* object, const PropertyTree& tree, ConfigReadContext& ctx) {
            config_detail::ReadFields(*static_cast<T*>(object), tree, ctx);
        };
        made.update = [](void* object, const PropertyTree& live, const PropertyTree& patch,
                         ConfigReadContext& ctx) {
            config_detail::UpdateFields(*static_cast<T*>(object), live, patch, ctx);
        };
        made.reset = [](void* object) { config_detail::ResetFields(*static_cast<T*>(object)); };
        if constexpr (std::is_base_of_v<ConfigNodeBase, T>) {
            made.asNode = [](void* object) -> ConfigNodeBase* { return static_cast<T*>(object); };
            made.fromNode = [](ConfigNodeBase* node) -> void* { return dynamic_cast<T*>(node); };
        }
        return made;
    }();
    return type;
}

template <class T>
const ConfigNodeType& ConfigNodeType::ContainerOf() {
    using List = std::vector<T>;
    static const ConfigNodeType type = [] {
        ConfigNodeType made{config_detail::TypeDisplayName(typeid(List)),
                            std::type_index(typeid(List))};
        made.container = true;
        made.create = []() -> std::shared_ptr<void> { return std::make_shared<List>(); };
        made.read = [](void* object, const PropertyTree& tree, ConfigReadContext& ctx) {
            config_detail::ReadValue(*static_cast<List*>(object), ConfigValue{nullptr, &tree}, ctx,
                                     false);
        };
        made.update = [](void* object, const PropertyTree& live, const PropertyTree&,
                         ConfigReadContext& ctx) {
            config_detail::ReadValue(*static_cast<List*>(object), ConfigValue{nullptr, &live}, ctx,
                                     false);
        };
        made.reset = [](void* object) { static_cast<List*>(object)->clear(); };
        return made;
    }();
    return type;
}

}  // namespace tessary
