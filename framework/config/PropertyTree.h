#pragma once
// The parsed form of a JSON document: named leaf properties (each kept as its text with its JSON
// type), named sub-trees (objects) and named containers (arrays), each list in the order added.
// Patches are merged with Update; ThreeWayMerge builds the counter-patch that undoes one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/events/CallbackList.h"
#include "framework/util/JsonLimits.h"

namespace tessary {

enum class PropertyType : std::uint8_t { String, Number, Boolean, Null };

// One leaf: its key (empty inside a container), its text (unescaped for strings) and JSON type.
struct Property {
    std::string key;
    std::string value;
    PropertyType type = PropertyType::Null;

    [[nodiscard]] bool IsNull() const noexcept { return type == PropertyType::Null; }
    friend bool operator==(const Property&, const Property&) = default;
};

// A text that is not one JSON document, or one nested deeper than PropertyTree::MaxDepth.
class JsonParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PropertyTree {
  public:
    enum class Kind : std::uint8_t { Object, Array };
    using Ptr = std::shared_ptr<PropertyTree>;

    // Deepest nesting of objects and arrays a parsed text may have; deeper texts are rejected
    // so that no operation on a tree can exhaust the stack.
    static constexpr int MaxDepth = JsonMaxDepth;

    explicit PropertyTree(Kind kind = Kind::Object, std::string key = {})
        : key_(std::move(key)), kind_(kind) {}
    // Deep copies; listeners are not copied.
    PropertyTree(const PropertyTree& other);
    PropertyTree& operator=(const PropertyTree& other);
    PropertyTree(PropertyTree&& other) noexcept;
    PropertyTree& operator=(PropertyTree&& other) noexcept;
    ~PropertyTree();

    [[nodiscard]] Kind GetKind() const noexcept { return kind_; }
    [[nodiscard]] bool IsArray() const noexcept { return kind_ == Kind::Array; }
    [[nodiscard]] const std::string& Key() const noexcept { return key_; }
    [[nodiscard]] bool Empty() const noexcept { return properties_.empty() && trees_.empty(); }

    // ---- objects: entries by exact key. A key names at most one entry of either list.
    [[nodiscard]] const std::vector<Property>& Properties() const noexcept { return properties_; }
    // Sub-trees and containers, in the order added.
    [[nodiscard]] const std::vector<Ptr>& Trees() const noexcept { return trees_; }
    [[nodiscard]] const Property* FindProperty(std::string_view key) const noexcept;
    // A sub-tree or container with this key.
    [[nodiscard]] const PropertyTree* FindTree(std::string_view key) const noexcept;
    [[nodiscard]] Ptr FindTreePtr(std::string_view key) const noexcept;
    // Only an object (not a container) with this key.
    [[nodiscard]] const PropertyTree* FindSubTree(std::string_view key) const noexcept;
    [[nodiscard]] bool Contains(std::string_view key) const noexcept;

    // Sets a leaf, replacing any entry of that key (an existing leaf keeps its place).
    Property& SetProperty(std::string key, std::string value, PropertyType type);
    // Adds a sub-tree or container under its key, replacing any entry of that key.
    PropertyTree& SetTree(Ptr tree);
    PropertyTree& AddSubTree(std::string key);
    PropertyTree& AddContainer(std::string key);
    // Removes the entry of this key; false when there is none.
    bool Remove(std::string_view key);

    // ---- containers: elements in order
    [[nodiscard]] std::size_t ElementCount() const noexcept { return order_.size(); }
    void AppendElement(Property element);
    PropertyTree& AppendElement(Ptr element);
    // Calls f(const Property*, const PropertyTree*) for each element in order; one is null.
    template <class F>
    void ForEachElement(F&& f) const {
        std::size_t leaf = 0;
        std::size_t tree = 0;
        for (const bool isTree : order_) {
            if (isTree)
                f(static_cast<const Property*>(nullptr), trees_[tree++].get());
            else
                f(&properties_[leaf++], static_cast<const PropertyTree*>(nullptr));
        }
    }

    // ---- paths
    // The sub-tree (object) for `path`: the direct child with exactly that key, otherwise the
    // child named by the part before the first "/" and the rest of the path inside it. When
    // `components` is given it receives the keys taken, in order. Null when it does not resolve;
    // `unresolvedPart` is set when a part before a "/" names no sub-tree.
    [[nodiscard]] const PropertyTree* Resolve(std::string_view path,
                                              std::vector<std::string>* components = nullptr,
                                              bool* unresolvedPart = nullptr) const {
        return ResolvePtr(path, Kind::Object, components, unresolvedPart).get();
    }
    // The same for a sub-tree or container of `kind`, shared.
    [[nodiscard]] Ptr ResolvePtr(std::string_view path, Kind kind,
                                 std::vector<std::string>* components = nullptr,
                                 bool* unresolvedPart = nullptr) const;
    // The sub-tree or container of `kind` reached by exactly these keys, or null.
    [[nodiscard]] Ptr FollowPtr(const std::vector<std::string>& components, Kind kind) const;
    // The entry (leaf or tree) reached by following these keys; both null when there is none.
    struct Entry {
        const Property* property = nullptr;
        const PropertyTree* tree = nullptr;
    };
    [[nodiscard]] Entry Follow(const std::vector<std::string>& components) const;

    // ---- patches
    // Merges an object patch: sub-trees merge recursively (replacing any other entry of their
    // key); containers replace the entry of their key; a leaf replaces a leaf or container, and
    // over a sub-tree only null does (other values are ignored with a warning). Every tree
    // changed raises Changed afterwards.
    void Update(const PropertyTree& patch);
    // Undoes a patch with the counter-patch ThreeWayMerge made for it: every entry of the
    // counter-patch is put back as it stands (a leaf also over a sub-tree, which Update would
    // refuse), a sub-tree over a sub-tree recursively, and a null removes its key when `base`
    // (the document the patches were applied to, null for none) lacks the key at that place,
    // since ThreeWayMerge writes null for an absent entry. Every tree changed raises Changed.
    void Restore(const PropertyTree& counterPatch, const PropertyTree* base);
    // For every key of `source`, the value to restore when `source` is undone: the entry in
    // `firstCheck` if present, else in `secondCheck`, else null; sub-trees recursively.
    [[nodiscard]] static PropertyTree ThreeWayMerge(const PropertyTree& source,
                                                    const PropertyTree& firstCheck,
                                                    const PropertyTree& secondCheck);

    // ---- JSON text
    // Parses standard JSON (strict, no comments). Throws JsonParseError.
    [[nodiscard]] static PropertyTree Parse(std::string_view text);
    // Compact text: leaves first, then sub-trees and containers; containers in element order.
    [[nodiscard]] std::string ToJson() const;
    void WriteJson(std::string& out) const;

    // Raised after Update has changed this tree.
    engine::CallbackList<> Changed;

    friend bool operator==(const PropertyTree& a, const PropertyTree& b);

  private:
    friend class PropertyTreeBuilder;

    [[nodiscard]] std::ptrdiff_t PropertyIndex(std::string_view key) const noexcept;
    [[nodiscard]] std::ptrdiff_t TreeIndex(std::string_view key) const noexcept;
    void UpdateFrom(const PropertyTree& patch, std::vector<PropertyTree*>& changed);
    // `dropAbsent`: a null whose key `base` lacks removes the key (otherwise nulls are kept).
    void RestoreFrom(const PropertyTree& counterPatch, const PropertyTree* base, bool dropAbsent,
                     std::vector<PropertyTree*>& changed);
    static void MergeCounter(const PropertyTree& source, const PropertyTree* firstCheck,
                             const PropertyTree* secondCheck, PropertyTree& result);

    std::string key_;
    std::vector<Property> properties_;
    std::vector<Ptr> trees_;
    std::vector<bool> order_;  // containers only: true where the next element is a tree
    Kind kind_ = Kind::Object;
};

// Writes `text` as a JSON string value (quoted) with the store's escaping rules.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace tessary
