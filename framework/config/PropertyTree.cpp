/*
 * Holds a JSON object or array as a tree and parses, patches, merges and writes it. An object
 * keeps scalar members in properties_ and nested objects and arrays in trees_, and a key sits in
 * at most one of these lists. An array keeps its elements in the same lists without keys, and
 * order_ tells which list the next element comes from. Update applies a patch, ThreeWayMerge
 * collects the earlier values of the keys a patch touches, and Restore puts them back. Update and
 * Restore raise Changed only once all edits are done.
 */
#include "framework/config/PropertyTree.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstring>

#include "framework/config/ConfigLog.h"
#include "framework/util/Utf8.h"

namespace tessary {

// Sub-trees are held by shared pointer, so each one is cloned; copying the pointers would let a
// change in one tree show up in the other. Changed is not copied.
PropertyTree::PropertyTree(const PropertyTree& other)
    : key_(other.key_), properties_(other.properties_), order_(other.order_), kind_(other.kind_) {
    trees_.reserve(other.trees_.size());
    for (const Ptr& tree : other.trees_) trees_.push_back(std::make_shared<PropertyTree>(*tree));
}

// The copy is complete before a member is replaced, so a failed allocation leaves this tree as it
// was, and assigning from one of its own sub-trees still reads intact data. Changed is left alone,
// so subscribers stay with the object they subscribed to.
PropertyTree& PropertyTree::operator=(const PropertyTree& other) {
    if (this == &other) return *this;
    PropertyTree copy(other);
    key_ = std::move(copy.key_);
    properties_ = std::move(copy.properties_);
    trees_ = std::move(copy.trees_);
    order_ = std::move(copy.order_);
    kind_ = copy.kind_;
    return *this;
}

// Takes over the sub-tree pointers without cloning, so pointers to the sub-trees stay valid.
// Changed does not move along.
PropertyTree::PropertyTree(PropertyTree&& other) noexcept
    : key_(std::move(other.key_)),
      properties_(std::move(other.properties_)),
      trees_(std::move(other.trees_)),
      order_(std::move(other.order_)),
      kind_(other.kind_) {}

PropertyTree& PropertyTree::operator=(PropertyTree&& other) noexcept {
    key_ = std::move(other.key_);
    properties_ = std::move(other.properties_);
    trees_ = std::move(other.trees_);
    order_ = std::move(other.order_);
    kind_ = other.kind_;
    return *this;
}

PropertyTree::~PropertyTree() = default;

// Linear search; the signed result allows -1 for a missing key and can be added to an iterator
// directly.
std::ptrdiff_t PropertyTree::PropertyIndex(std::string_view key) const noexcept {
    const std::size_t count = properties_.size();
    for (std::size_t i = 0; i < count; ++i)
        if (properties_[i].key == key) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

std::ptrdiff_t PropertyTree::TreeIndex(std::string_view key) const noexcept {
    const std::size_t count = trees_.size();
    for (std::size_t i = 0; i < count; ++i)
        if (trees_[i]->key_ == key) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Array elements have empty keys, so without the kind check a search for an empty key would find
// an array's first leaf.
const Property* PropertyTree::FindProperty(std::string_view key) const noexcept {
    if (kind_ != Kind::Object) return nullptr;
    const auto i = PropertyIndex(key);
    return i < 0 ? nullptr : &properties_[static_cast<std::size_t>(i)];
}

const PropertyTree* PropertyTree::FindTree(std::string_view key) const noexcept {
    if (kind_ != Kind::Object) return nullptr;
    const auto i = TreeIndex(key);
    return i < 0 ? nullptr : trees_[static_cast<std::size_t>(i)].get();
}

// Shares ownership, so the caller can keep the sub-tree even after it is replaced or removed here.
PropertyTree::Ptr PropertyTree::FindTreePtr(std::string_view key) const noexcept {
    if (kind_ != Kind::Object) return nullptr;
    const auto i = TreeIndex(key);
    return i < 0 ? nullptr : trees_[static_cast<std::size_t>(i)];
}

// Null also when the key holds an array, because a path cannot descend into one by key.
const PropertyTree* PropertyTree::FindSubTree(std::string_view key) const noexcept {
    const PropertyTree* tree = FindTree(key);
    return tree != nullptr && tree->kind_ == Kind::Object ? tree : nullptr;
}

// A key whose value is null counts as contained; RestoreFrom needs this to tell a stored null from
// an absent key.
bool PropertyTree::Contains(std::string_view key) const noexcept {
    return FindProperty(key) != nullptr || FindTree(key) != nullptr;
}

// A tree of the same key is erased first, so that the key is not held twice. An existing property
// is overwritten in place and keeps its position. The returned reference holds only until
// properties_ next grows or loses an entry.
Property& PropertyTree::SetProperty(std::string key, std::string value, PropertyType type) {
    if (const auto t = TreeIndex(key); t >= 0) trees_.erase(trees_.begin() + t);
    if (const auto p = PropertyIndex(key); p >= 0) {
        Property& existing = properties_[static_cast<std::size_t>(p)];
        existing.value = std::move(value);
        existing.type = type;
        return existing;
    }
    properties_.push_back(Property{std::move(key), std::move(value), type});
    return properties_.back();
}

// Stores the given tree itself, not a copy, under its own key_, so it must not be null. A leaf of
// that key is dropped; a tree of that key is replaced in the same slot, which keeps the order of
// the others.
PropertyTree& PropertyTree::SetTree(Ptr tree) {
    if (const auto p = PropertyIndex(tree->key_); p >= 0)
        properties_.erase(properties_.begin() + p);
    if (const auto t = TreeIndex(tree->key_); t >= 0) {
        trees_[static_cast<std::size_t>(t)] = std::move(tree);
        return *trees_[static_cast<std::size_t>(t)];
    }
    trees_.push_back(std::move(tree));
    return *trees_.back();
}

// Whatever the key held is replaced, even an object with content; the result is always empty.
PropertyTree& PropertyTree::AddSubTree(std::string key) {
    return SetTree(std::make_shared<PropertyTree>(Kind::Object, std::move(key)));
}

PropertyTree& PropertyTree::AddContainer(std::string key) {
    return SetTree(std::make_shared<PropertyTree>(Kind::Array, std::move(key)));
}

// The key is in one list at most, so the first hit is enough. Arrays are refused, since erasing an
// element would put order_ out of step with the two lists.
bool PropertyTree::Remove(std::string_view key) {
    if (kind_ != Kind::Object) return false;
    if (const auto p = PropertyIndex(key); p >= 0) {
        properties_.erase(properties_.begin() + p);
        return true;
    }
    if (const auto t = TreeIndex(key); t >= 0) {
        trees_.erase(trees_.begin() + t);
        return true;
    }
    return false;
}

// Each element adds one entry to order_: false for a leaf, true for a tree. For [1,{},2],
// properties_ holds 1 and 2, trees_ holds the object, and order_ is false, true, false.
void PropertyTree::AppendElement(Property element) {
    element.key.clear();
    properties_.push_back(std::move(element));
    order_.push_back(false);
}

// The element itself is stored and its key cleared, not that of a copy.
PropertyTree& PropertyTree::AppendElement(Ptr element) {
    element->key_.clear();
    trees_.push_back(std::move(element));
    order_.push_back(true);
    return *trees_.back();
}

// Tries the whole remaining path as one key before splitting at the first slash, so the last key
// may itself contain slashes. For "a/b/c" it looks for "a/b/c" here, then for "b/c" inside "a",
// then for "c" inside "b". The keys used go to components, for FollowPtr to repeat; after a
// failure, components still holds the heads passed so far.
PropertyTree::Ptr PropertyTree::ResolvePtr(std::string_view path, Kind kind,
                                           std::vector<std::string>* components,
                                           bool* unresolvedPart) const {
    const PropertyTree* node = this;
    while (true) {
        if (Ptr direct = node->FindTreePtr(path); direct && direct->kind_ == kind) {
            if (components) components->emplace_back(path);
            return direct;
        }
        const auto slash = path.find('/');
        if (slash == std::string_view::npos) return nullptr;
        const std::string_view head = path.substr(0, slash);
        const PropertyTree* next = node->FindSubTree(head);
        if (next == nullptr) {
            // Set only when an object on the way is missing. If just the last key is missing or of
            // another kind, the result is null and the flag stays untouched.
            if (unresolvedPart) *unresolvedPart = true;
            return nullptr;
        }
        if (components) components->emplace_back(head);
        node = next;
        path = path.substr(slash + 1);
    }
}

// Takes the keys as ResolvePtr collected them and does not split them, so a last key such as "b/c"
// is looked up whole. All keys but the last must lead to objects; the last must lead to a tree of
// the given kind.
PropertyTree::Ptr PropertyTree::FollowPtr(const std::vector<std::string>& components,
                                          Kind kind) const {
    if (components.empty()) return nullptr;
    const PropertyTree* node = this;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        node = node->FindSubTree(components[i]);
        if (node == nullptr) return nullptr;
    }
    Ptr last = node->FindTreePtr(components.back());
    return last && last->kind_ == kind ? last : nullptr;
}

// Finds a leaf or a tree of either kind. No components gives this tree itself; a missing entry
// gives null for both pointers.
PropertyTree::Entry PropertyTree::Follow(const std::vector<std::string>& components) const {
    const PropertyTree* node = this;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        if (const PropertyTree* tree = node->FindTree(components[i])) {
            if (last) return Entry{nullptr, tree};
            // An array can end the path but not continue it.
            if (tree->kind_ != Kind::Object) return {};
            node = tree;
            continue;
        }
        if (last) return Entry{node->FindProperty(components[i]), nullptr};
        return {};
    }
    return Entry{nullptr, node};
}

// ---------------------------------------------------------------------------------- patches

void PropertyTree::Update(const PropertyTree& patch) {
    if (kind_ != Kind::Object || patch.kind_ != Kind::Object) return;
    // Handlers run after the whole patch is applied, so they see the final values. Nested objects
    // come before their parents, because UpdateFrom adds a tree after its sub-trees.
    std::vector<PropertyTree*> changed;
    UpdateFrom(patch, changed);
    for (PropertyTree* tree : changed) tree->Changed.Raise();
}

// Objects are merged key by key, anything else replaces. {"a":{"x":1,"y":2}} patched with
// {"a":{"y":3}} becomes {"a":{"x":1,"y":3}}. A null in the patch is stored as a null and does not
// remove the key.
void PropertyTree::UpdateFrom(const PropertyTree& patch, std::vector<PropertyTree*>& changed) {
    for (const Ptr& patchTree : patch.trees_) {
        if (patchTree->kind_ == Kind::Object) {
            const auto t = TreeIndex(patchTree->key_);
            if (t >= 0 && trees_[static_cast<std::size_t>(t)]->kind_ == Kind::Object) {
                trees_[static_cast<std::size_t>(t)]->UpdateFrom(*patchTree, changed);
                continue;
            }
        }
        // A new sub-tree, or a container: it takes the key's place whatever held it.
        SetTree(std::make_shared<PropertyTree>(*patchTree));
    }
    for (const Property& patchProperty : patch.properties_) {
        // Of the leaves, only null may displace an object; any other is logged and skipped, while
        // the rest of the patch still applies. An array gives way to any leaf.
        if (const PropertyTree* existing = FindTree(patchProperty.key)) {
            if (existing->kind_ == Kind::Object && !patchProperty.IsNull()) {
                ConfigLog::Warning(
                    "The change from PropertyTree to Property is not supported for values other "
                    "than 'null'!");
                continue;
            }
        }
        SetProperty(patchProperty.key, patchProperty.value, patchProperty.type);
    }
    // Added without comparing values, so Changed is raised even when the patch brought nothing
    // new.
    changed.push_back(this);
}

// The base tells which nulls in the counter-patch were real values; one that is not an object
// counts as no base.
void PropertyTree::Restore(const PropertyTree& counterPatch, const PropertyTree* base) {
    if (kind_ != Kind::Object || counterPatch.kind_ != Kind::Object) return;
    std::vector<PropertyTree*> changed;
    RestoreFrom(counterPatch, base != nullptr && base->kind_ == Kind::Object ? base : nullptr, true,
                changed);
    for (PropertyTree* tree : changed) tree->Changed.Raise();
}

// Walks the counter-patch, this tree and the base down in step; once the base lacks an object, it
// is null for everything below. With dropAbsent false, as MergeCounter calls it, nulls are kept,
// because there the result is itself a counter-patch and its nulls still have to be interpreted
// later.
void PropertyTree::RestoreFrom(const PropertyTree& counterPatch, const PropertyTree* base,
                               bool dropAbsent, std::vector<PropertyTree*>& changed) {
    for (const Ptr& saved : counterPatch.trees_) {
        if (saved->kind_ != Kind::Object) {
            // Arrays are restored whole, as a clone, so that this tree shares nothing with the
            // counter-patch.
            SetTree(std::make_shared<PropertyTree>(*saved));
            continue;
        }
        // An object is restored into the object of its key, or into a fresh one that replaces
        // whatever else holds the key, so that its nulls are treated alike in both cases.
        auto t = TreeIndex(saved->key_);
        if (t < 0 || trees_[static_cast<std::size_t>(t)]->kind_ != Kind::Object) {
            SetTree(std::make_shared<PropertyTree>(Kind::Object, saved->key_));
            t = TreeIndex(saved->key_);
        }
        trees_[static_cast<std::size_t>(t)]->RestoreFrom(
            *saved, base != nullptr ? base->FindSubTree(saved->key_) : nullptr, dropAbsent,
            changed);
    }
    for (const Property& saved : counterPatch.properties_) {
        // A saved null means either that the key was absent or that it held null. For {"a":null},
        // a base that contains "a" leads to "a" being set to null; with a base lacking it, or no
        // base, "a" is removed.
        if (dropAbsent && saved.IsNull() && (base == nullptr || !base->Contains(saved.key))) {
            Remove(saved.key);
            continue;
        }
        SetProperty(saved.key, saved.value, saved.type);
    }
    changed.push_back(this);
}

// Builds the counter-patch for the patch in source: only the keys of source appear, with values
// from the checks. For source {"a":1,"b":2}, firstCheck {"a":5} and secondCheck {"a":7,"b":8}, the
// result is {"a":5,"b":8}.
PropertyTree PropertyTree::ThreeWayMerge(const PropertyTree& source, const PropertyTree& firstCheck,
                                         const PropertyTree& secondCheck) {
    PropertyTree result(Kind::Object, source.key_);
    MergeCounter(source, &firstCheck, &secondCheck, result);
    return result;
}

// Fills result for one level of the patch and recurses for sub-trees. Either check may be null,
// which then simply offers no values.
void PropertyTree::MergeCounter(const PropertyTree& source, const PropertyTree* firstCheck,
                                const PropertyTree* secondCheck, PropertyTree& result) {
    const auto objectOrNull = [](const PropertyTree* tree) {
        return tree != nullptr && tree->kind_ == Kind::Object ? tree : nullptr;
    };
    firstCheck = objectOrNull(firstCheck);
    secondCheck = objectOrNull(secondCheck);
    // The entry to restore for `key`: what it held before, the first check's entry over the
    // second's (an object in both is the second's with the first's restored over it, since a
    // previous counter-patch records only what its patch touched). A sub-tree of the patch over
    // an object recurses, so that only the keys the patch touches are restored; anything else
    // the patch does to the key replaces it whole, so its whole earlier value is restored.
    auto restore = [&](const std::string& key, const PropertyTree* patchSubTree) {
        const PropertyTree* firstTree = firstCheck ? firstCheck->FindTree(key) : nullptr;
        const Property* firstLeaf = firstCheck ? firstCheck->FindProperty(key) : nullptr;
        const PropertyTree* secondTree = secondCheck ? secondCheck->FindTree(key) : nullptr;
        const Property* secondLeaf = secondCheck ? secondCheck->FindProperty(key) : nullptr;
        const Property* leaf = firstLeaf;
        const PropertyTree* tree = nullptr;
        // A leaf in the first check wins even when it is null, hiding whatever the second holds.
        if (!firstLeaf) {
            if (firstTree != nullptr) {
                tree = firstTree;
            } else if (secondLeaf != nullptr) {
                leaf = secondLeaf;
            } else {
                tree = secondTree;
            }
        }
        if (leaf != nullptr) {
            result.SetProperty(key, leaf->value, leaf->type);
            return;
        }
        // Neither check knows the key, so the patch introduces it. The null records that, and
        // RestoreFrom later removes the key unless its base contains it.
        if (tree == nullptr) {
            result.SetProperty(key, std::string("null"), PropertyType::Null);
            return;
        }
        const bool both = tree == firstTree && objectOrNull(firstTree) && objectOrNull(secondTree);
        if (patchSubTree != nullptr && tree->kind_ == Kind::Object) {
            PropertyTree& sub = result.AddSubTree(key);
            // The second check goes along only if tree came from the first. Otherwise tree is
            // already the second's entry and nothing is left to fall back on.
            MergeCounter(*patchSubTree, tree, tree == firstTree ? secondTree : nullptr, sub);
            return;
        }
        // Reached when the patch puts a leaf or an array over the object, so its full earlier
        // content is needed. First {"x":1} over second {"x":2,"y":3} gives {"x":1,"y":3}.
        if (both) {
            // The second check's object is cloned because RestoreFrom edits its target and the
            // checks must stay unchanged. The list of changed trees is dropped, as nobody can have
            // subscribed to the new clone.
            auto merged = std::make_shared<PropertyTree>(*secondTree);
            std::vector<PropertyTree*> ignored;
            merged->RestoreFrom(*firstTree, nullptr, false, ignored);
            result.SetTree(std::move(merged));
            return;
        }
        result.SetTree(std::make_shared<PropertyTree>(*tree));
    };
    // An array in the patch is passed as null, like a leaf, because it replaces the key's value
    // whole.
    for (const Ptr& tree : source.trees_)
        restore(tree->key_, tree->kind_ == Kind::Object ? tree.get() : nullptr);
    for (const Property& property : source.properties_) restore(property.key, nullptr);
}

// Order counts: objects with the same members in a different order are unequal. The size check
// comes before the loop, which indexes both lists.
bool operator==(const PropertyTree& a, const PropertyTree& b) {
    if (a.kind_ != b.kind_ || a.key_ != b.key_ || a.properties_ != b.properties_ ||
        a.order_ != b.order_ || a.trees_.size() != b.trees_.size())
        return false;
    for (std::size_t i = 0; i < a.trees_.size(); ++i)
        if (!(*a.trees_[i] == *b.trees_[i])) return false;
    return true;
}

// ---------------------------------------------------------------------------------- parsing

// Builds a tree from the parser's events, keeping every number's text.
class PropertyTreeBuilder {
  public:
    using json = nlohmann::json;
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // Fills the given root in place, so the root must outlive the builder.
    explicit PropertyTreeBuilder(PropertyTree& root) : root_(root) {}

    bool null() { return Leaf(std::string("null"), PropertyType::Null); }
    bool boolean(bool value) {
        return Leaf(std::string(value ? "true" : "false"), PropertyType::Boolean);
    }
    bool number_integer(number_integer_t value) { return Number(value); }
    bool number_unsigned(number_unsigned_t value) { return Number(value); }
    // Uses the text from the document, not the parsed double, so 1.10 stays 1.10. Integers too
    // large for 64 bits also arrive here and so keep all their digits.
    bool number_float(number_float_t, const string_t& text) {
        return Leaf(std::string(text), PropertyType::Number);
    }
    bool string(string_t& value) { return Leaf(std::move(value), PropertyType::String); }
    bool binary(binary_t&) { return false; }
    // The key is held until its value arrives; Leaf or Open then moves it into the tree.
    bool key(string_t& value) {
        key_ = std::move(value);
        return true;
    }
    bool start_object(std::size_t) { return Open(PropertyTree::Kind::Object); }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(PropertyTree::Kind::Array); }
    bool end_array() { return Close(); }
    // Keeps the message for Parse to throw; returning false ends the parse.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        error_ = error.what();
        return false;
    }

    [[nodiscard]] const std::string& Error() const noexcept { return error_; }
    [[nodiscard]] bool RootIsObject() const noexcept { return rootIsObject_; }

  private:
    template <class N>
    bool Number(N value) {
        // A 64-bit integer needs at most 20 characters, sign included, so the conversion always
        // fits.
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return Leaf(std::string(buffer, result.ptr), PropertyType::Number);
    }

    bool Leaf(std::string value, PropertyType type) {
        if (stack_.empty()) return true;  // a scalar document; rejected by the caller
        PropertyTree& parent = *stack_.back();
        if (parent.kind_ == PropertyTree::Kind::Array) {
            parent.properties_.push_back(Property{std::string(), std::move(value), type});
            parent.order_.push_back(false);
        } else {
            AddLeaf(parent, std::move(key_), std::move(value), type);
        }
        return true;
    }

    // Later duplicates of a key replace earlier ones, as standard readers do.
    static void AddLeaf(PropertyTree& parent, std::string key, std::string value,
                        PropertyType type) {
        // Scans the leaves directly, since a key found here cannot also be in trees_.
        for (Property& existing : parent.properties_)
            if (existing.key == key) {
                existing.value = std::move(value);
                existing.type = type;
                return;
            }
        // The key held an object or array earlier, which SetProperty removes: {"a":{},"a":1} keeps
        // only the 1.
        if (parent.TreeIndex(key) >= 0) {
            parent.SetProperty(std::move(key), std::move(value), type);
            return;
        }
        parent.properties_.push_back(Property{std::move(key), std::move(value), type});
    }

    bool Open(PropertyTree::Kind kind) {
        // Checked before the push, so stack_ never exceeds MaxDepth. This also bounds the
        // recursion over a parsed tree, as in copying and writing. The false result stops the
        // parser, and Parse throws with this text.
        if (static_cast<int>(stack_.size()) >= PropertyTree::MaxDepth) {
            error_ =
                "JSON nested deeper than " + std::to_string(PropertyTree::MaxDepth) + " levels";
            return false;
        }
        // The outermost container is the caller's root itself, so it only takes on the kind and is
        // not added to a parent.
        if (stack_.empty()) {
            rootIsObject_ = kind == PropertyTree::Kind::Object;
            root_.kind_ = kind;
            stack_.push_back(&root_);
            return true;
        }
        PropertyTree& parent = *stack_.back();
        auto child = std::make_shared<PropertyTree>(kind);
        // The pointer is taken before child is moved away. It stays valid when trees_ grows,
        // because only the shared pointers are relocated.
        PropertyTree* raw = child.get();
        if (parent.kind_ == PropertyTree::Kind::Array) {
            parent.trees_.push_back(std::move(child));
            parent.order_.push_back(true);
        } else {
            raw->key_ = std::move(key_);
            // SetTree is needed only for a repeated key. The sub-tree it may replace is already
            // closed, so stack_ does not point to it.
            if (parent.PropertyIndex(raw->key_) >= 0 || parent.TreeIndex(raw->key_) >= 0)
                parent.SetTree(std::move(child));
            else
                parent.trees_.push_back(std::move(child));
        }
        stack_.push_back(raw);
        return true;
    }

    bool Close() {
        stack_.pop_back();
        return true;
    }

    PropertyTree& root_;
    // The containers still open, innermost last; their parents, or the caller for the root, keep
    // them alive.
    std::vector<PropertyTree*> stack_;
    std::string key_;
    std::string error_;
    bool rootIsObject_ = false;
};

PropertyTree PropertyTree::Parse(std::string_view text) {
    PropertyTree root;
    PropertyTreeBuilder builder(root);
    // The last two arguments make the parser reject text after the document and treat comments as
    // errors.
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                              nlohmann::json::input_format_t::json, true, false);
    if (!ok) {
        throw JsonParseError(builder.Error().empty() ? std::string("invalid JSON")
                                                     : builder.Error());
    }
    // Arrays and scalars are valid JSON but refused here. For a scalar Open never runs, so the
    // flag is still false.
    if (!builder.RootIsObject()) throw JsonParseError("the document is not a JSON object");
    return root;
}

// ---------------------------------------------------------------------------------- writing

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

// Writes the low 16 bits as four hex digits, so U+00AD ends in 00ad. Larger code points would need
// a surrogate pair, and callers do not pass them.
void AppendUnicodeEscape(std::string& out, char32_t unit) {
    const char escape[6] = {'\\',
                            'u',
                            HexDigits[(unit >> 12) & 0xF],
                            HexDigits[(unit >> 8) & 0xF],
                            HexDigits[(unit >> 4) & 0xF],
                            HexDigits[unit & 0xF]};
    out.append(escape, sizeof escape);
}

// Code points at and above U+007F that are written escaped.
constexpr bool EscapedCodePoint(char32_t c) noexcept {
    // No range goes beyond 0xFFFF, so four hex digits are always enough; code points above that
    // are written as plain UTF-8.
    return (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) || c == 0x70F ||
           (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x200C && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF0 && c <= 0xFFFF);
}

}  // namespace

// Copies unchanged stretches in one go: runStart is the first byte not yet written, and flush
// appends from there up to the given end. For the text a"b, flush(1) writes a, the escaped quote
// follows, runStart becomes 2, and the final flush writes b.
void AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t runStart = 0;
    std::size_t i = 0;
    auto flush = [&](std::size_t end) {
        if (end > runStart) out.append(text.data() + runStart, end - runStart);
    };
    while (i < size) {
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F) {
            if (c == '"' || c == '\\') {
                flush(i);
                out.push_back('\\');
                out.push_back(static_cast<char>(c));
                runStart = i + 1;
            }
            ++i;
            continue;
        }
        // Control characters may not stand raw in a JSON string; those without a short form get
        // the four-digit escape.
        if (c < 0x20 || c == 0x7F) {
            flush(i);
            switch (c) {
                case '\b':
                    out.append("\\b");
                    break;
                case '\t':
                    out.append("\\t");
                    break;
                case '\n':
                    out.append("\\n");
                    break;
                case '\f':
                    out.append("\\f");
                    break;
                case '\r':
                    out.append("\\r");
                    break;
                default:
                    AppendUnicodeEscape(out, c);
                    break;
            }
            runStart = ++i;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = utf8::Decode(bytes + i, size - i, codePoint);
        if (length == 0) {  // not UTF-8: the byte is kept as it is
            ++i;
            continue;
        }
        // A character that needs no escape just stays in the current run, and i moves past all its
        // bytes.
        if (EscapedCodePoint(codePoint)) {
            flush(i);
            AppendUnicodeEscape(out, codePoint);
            runStart = i + length;
        }
        i += length;
    }
    flush(size);
    out.push_back('"');
}

namespace {

// Numbers, booleans and nulls go out exactly as stored, so their text must already be valid JSON.
// An empty one becomes null, since nothing at all after the colon or comma would break the
// document.
void AppendLeaf(std::string& out, const Property& property) {
    if (property.type == PropertyType::String)
        AppendJsonString(out, property.value);
    else if (property.value.empty())
        out.append("null");
    else
        out.append(property.value);
}

}  // namespace

void PropertyTree::WriteJson(std::string& out) const {
    if (kind_ == Kind::Array) {
        out.push_back('[');
        std::size_t leaf = 0;
        std::size_t tree = 0;
        // Two cursors draw from the two lists as order_ directs: false, true, false writes leaf 0,
        // tree 0, leaf 1. The lists must therefore hold exactly as many entries as order_
        // announces.
        for (std::size_t i = 0; i < order_.size(); ++i) {
            if (i != 0) out.push_back(',');
            if (order_[i])
                trees_[tree++]->WriteJson(out);
            else
                AppendLeaf(out, properties_[leaf++]);
        }
        out.push_back(']');
        return;
    }
    out.push_back('{');
    bool first = true;
    // In an object all leaves come before all sub-trees, whatever the order in the source:
    // {"a":{},"b":1} is written as {"b":1,"a":{}}.
    for (const Property& property : properties_) {
        if (!first) out.push_back(',');
        first = false;
        AppendJsonString(out, property.key);
        out.push_back(':');
        AppendLeaf(out, property);
    }
    for (const Ptr& tree : trees_) {
        if (!first) out.push_back(',');
        first = false;
        AppendJsonString(out, tree->key_);
        out.push_back(':');
        tree->WriteJson(out);
    }
    out.push_back('}');
}

// The output is compact, without spaces or line breaks, and this tree's own key is not part of it.
std::string PropertyTree::ToJson() const {
    std::string out;
    WriteJson(out);
    return out;
}

}  // namespace tessary
