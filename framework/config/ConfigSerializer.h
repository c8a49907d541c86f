/*
 * Walks a type's field list and picks one branch per member type at compile time to read, write,
 * update, reset or compare it. The Fields functions call the Value functions for the members, and
 * these call back into the Fields functions for nested types, so the recursion follows the object.
 * Reads and updates carry a ConfigReadContext with the current path and stop with a
 * ConfigReadError at the first value that does not fit. Derived objects behind base pointers go
 * through ConfigInstanceTypes, a locked registry per base class that has to be filled before they
 * are read or written.
 */
#pragma once
// Between typed objects and property trees, driven by each type's field list (ConfigField.h):
// reading (missing keys keep the defaults, null means the field's default), writing (compact
// JSON or a tree), in-place updates from a patch, resets and comparison. Supported members:
// bool, integers, enums, floating point, std::string, durations, system-clock time points,
// std::optional, std::vector, std::map<std::string, T>, std::shared_ptr (polymorphic through
// ConfigInstanceTypes) and nested types with field lists.
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/config/ConfigField.h"
#include "framework/config/PropertyTree.h"

namespace tessary {

// The value under one key: a leaf, or a sub-tree or container; both null when the key is absent.
struct ConfigValue {
    // Of sets at most one of the two. Both borrow from the tree and must not outlive it.
    const Property* leaf = nullptr;
    const PropertyTree* tree = nullptr;

    [[nodiscard]] bool Present() const noexcept { return leaf != nullptr || tree != nullptr; }
    // False for an absent key. ReadFields treats the two differently: an absent key leaves the
    // field alone, a null one overwrites it.
    [[nodiscard]] bool IsNull() const noexcept { return leaf != nullptr && leaf->IsNull(); }
    [[nodiscard]] bool IsObject() const noexcept { return tree != nullptr && !tree->IsArray(); }
    [[nodiscard]] bool IsContainer() const noexcept { return tree != nullptr && tree->IsArray(); }
    [[nodiscard]] static ConfigValue Of(const PropertyTree& parent, std::string_view key) noexcept;
    // The value as JSON text, for messages.
    [[nodiscard]] std::string Text() const;
};

// A value that does not fit the field it is read into.
class ConfigReadError : public std::runtime_error {
  public:
    // Path and value are held as own strings, so the error can be caught after the context and the
    // tree are gone.
    ConfigReadError(const std::string& message, std::string path, std::string value)
        : std::runtime_error(message), path_(std::move(path)), value_(std::move(value)) {}
    // The field's path ("resources[1].requiredVersion").
    [[nodiscard]] const std::string& Path() const noexcept { return path_; }
    [[nodiscard]] const std::string& Value() const noexcept { return value_; }

  private:
    std::string path_;
    std::string value_;
};

// Where a read is, for error messages. Segments refer to names that outlive the read.
class ConfigReadContext {
  public:
    // Each Push or PushIndex is matched by one Pop after a successful read. A throw skips the Pop,
    // which does not matter because the context is a local of Read or Update and ends with it.
    void Push(std::string_view name) { segments_.push_back(Segment{name, 0, false}); }
    void PushIndex(std::size_t index) { segments_.push_back(Segment{{}, index, true}); }
    void Pop() noexcept { segments_.pop_back(); }
    [[nodiscard]] std::string Path() const;
    [[noreturn]] void Fail(std::string_view message, const ConfigValue& value) const;

  private:
    struct Segment {
        std::string_view name;
        std::size_t index;
        bool isIndex;
    };
    std::vector<Segment> segments_;
};

// Concrete classes that a std::shared_ptr<Base> member may hold, by type name. Written objects
// start with "core_InstanceType": "<full name>, <module>"; reading creates the class so named
// (full name with an optional module and ignored version parts, or a former name).
template <class Base>
class ConfigInstanceTypes {
  public:
    // One registered class. Register creates the functions, where Derived is known, and they cast
    // the Base down to it without a check. An entry may therefore only be used on an object it
    // created itself or one found by its own typeid.
    struct Entry {
        std::string fullName;
        std::string moduleName;
        // The exact class; a class derived from it needs an entry of its own.
        std::type_index type;
        std::vector<std::string> formerNames;
        std::shared_ptr<Base> (*create)();
        void (*read)(Base&, const PropertyTree&, ConfigReadContext&);
        // The first tree is the live one, the second the patch, as in UpdateFields.
        void (*update)(Base&, const PropertyTree&, const PropertyTree&, ConfigReadContext&);
        void (*reset)(Base&);
        void (*write)(const Base&, PropertyTree&);
        // The flag is true while the JSON object is still empty, so that commas stand only between
        // members.
        void (*writeJson)(const Base&, std::string&, bool&);
        bool (*equal)(const Base&, const Base&);

        // The form that is stored with an object; Find takes it apart again.
        [[nodiscard]] std::string TypeName() const { return fullName + ", " + moduleName; }
    };

    // Defined at the end of the header, after the field functions it wraps. Registering the same
    // class again replaces its names and functions but keeps its former names.
    template <class Derived>
    static void Register(std::string fullName, std::string moduleName);
    // Lets `previousFullName` find the class now registered as `fullName`.
    static void AddFormerName(std::string_view fullName, std::string previousFullName) {
        // Changes nothing when no entry bears `fullName`, so Register has to run first.
        std::lock_guard lock(Mutex());
        for (auto& entry : Entries())
            if (entry->fullName == fullName)
                entry->formerNames.push_back(std::move(previousFullName));
    }
    // Matches the exact class and returns null when it is not registered. The pointer stays usable
    // after the lock is released, because entries sit in unique_ptrs and are not removed.
    [[nodiscard]] static const Entry* Find(std::type_index type) {
        std::lock_guard lock(Mutex());
        for (const auto& entry : Entries())
            if (entry->type == type) return entry.get();
        return nullptr;
    }
    [[nodiscard]] static const Entry* Find(std::string_view typeName) {
        const auto [fullName, moduleName] = SplitTypeName(typeName);
        std::lock_guard lock(Mutex());
        // Current names are tried on all entries before the first former name, so a class that now
        // bears another one's old name wins. Without a module in the text, any module matches.
        for (const auto& entry : Entries())
            if (entry->fullName == fullName &&
                (moduleName.empty() || entry->moduleName == moduleName))
                return entry.get();
        // Former names are compared without the module, so text that names an old module still
        // finds the class.
        for (const auto& entry : Entries())
            for (const std::string& former : entry->formerNames)
                if (former == fullName) return entry.get();
        return nullptr;
    }

  private:
    // "Game.Fish, Core, Version=1" gives "Game.Fish" and "Core"; what follows the second comma is
    // ignored. The views point into `name`, which has to outlive them.
    static std::pair<std::string_view, std::string_view> SplitTypeName(std::string_view name) {
        auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
            return s;
        };
        const auto comma = name.find(',');
        if (comma == std::string_view::npos) return {trim(name), {}};
        std::string_view rest = name.substr(comma + 1);
        const auto next = rest.find(',');
        if (next != std::string_view::npos) rest = rest.substr(0, next);
        return {trim(name.substr(0, comma)), trim(rest)};
    }
    // A function-local static is built on first use, so registrations made during static
    // initialisation find it ready. Each Base has its own mutex and list; a class held through two
    // bases has to be registered for both.
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::unique_ptr<Entry>>& Entries() {
        static std::vector<std::unique_ptr<Entry>> entries;
        return entries;
    }
};

// Stored next to the object's own fields, and looked up by InstanceTypeOf to choose the class
// before the fields are read.
inline constexpr std::string_view InstanceTypeKey = "core_InstanceType";

namespace config_detail {

// Depends on T, so the static_assert using it fires only when an unsupported type reaches that
// branch. A plain false could reject the template itself.
template <class T>
inline constexpr bool AlwaysFalse = false;

template <class T>
struct IsVector : std::false_type {};
template <class U, class A>
struct IsVector<std::vector<U, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
// Only string keys match, because a map key becomes a property name in the tree.
template <class U, class C, class A>
struct IsMap<std::map<std::string, U, C, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class U>
struct IsSharedPtr<std::shared_ptr<U>> : std::true_type {};
template <class T>
struct IsDuration : std::false_type {};
template <class R, class P>
struct IsDuration<std::chrono::duration<R, P>> : std::true_type {};
template <class T>
struct IsTimePoint : std::false_type {};
// Only system_clock matches: its epoch is 1970-01-01 UTC, the point from which ReadDateTime and
// FormatDateTime count.
template <class D>
struct IsTimePoint<std::chrono::time_point<std::chrono::system_clock, D>> : std::true_type {};

// 100-nanosecond ticks, the unit of stored durations and date-times.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// Leaf conversions (ConfigSerializer.cpp); each fails through the context.
[[nodiscard]] bool ReadBool(const ConfigValue& value, const ConfigReadContext& ctx);
// Both bounds are inclusive. ReadValue passes the limits of the member's type, so its cast back to
// that type loses nothing.
[[nodiscard]] std::int64_t ReadSigned(const ConfigValue& value, std::int64_t min, std::int64_t max,
                                      const ConfigReadContext& ctx);
[[nodiscard]] std::uint64_t ReadUnsigned(const ConfigValue& value, std::uint64_t max,
                                         const ConfigReadContext& ctx);
[[nodiscard]] double ReadDouble(const ConfigValue& value, const ConfigReadContext& ctx);
[[nodiscard]] std::string ReadString(const ConfigValue& value, const ConfigReadContext& ctx);
[[nodiscard]] Ticks ReadDuration(const ConfigValue& value, const ConfigReadContext& ctx);
[[nodiscard]] Ticks ReadDateTime(const ConfigValue& value, const ConfigReadContext& ctx);
void RequireObject(const ConfigValue& value, const ConfigReadContext& ctx);
void RequireContainer(const ConfigValue& value, const ConfigReadContext& ctx);
// Shortest round-trip text with a decimal point; nullopt for NaN and infinities.
[[nodiscard]] std::optional<std::string> FormatDouble(double value);
[[nodiscard]] std::string FormatDuration(Ticks ticks);
[[nodiscard]] std::string FormatDateTime(Ticks sinceEpoch);
[[nodiscard]] std::string TypeDisplayName(const std::type_info& type);
// Logs "Unable to parse object {0} of type {1} with key {2}".
void ReportUnwritable(std::string_view objectText, const std::type_info& type,
                      std::string_view key);
[[nodiscard]] std::string InstanceTypeOf(const PropertyTree& tree);

// These templates call each other, so all are declared before the first body. An unqualified call
// on a std or built-in type would not find a later declaration, since argument-dependent lookup
// does not search this namespace for it.
template <class T>
void ReadValue(T& out, const ConfigValue& value, ConfigReadContext& ctx, bool encodeType);
template <class T>
void AssignValue(T& out, const ConfigValue& value, ConfigReadContext& ctx, bool encodeType);
template <class T>
void UpdateValue(T& out, const ConfigValue& live, const ConfigValue& patch, ConfigReadContext& ctx,
                 bool encodeType);
template <class T>
void WriteValue(const T& value, PropertyTree& parent, std::string_view key, bool encodeType);
template <class T>
void WriteJsonValue(const T& value, std::string& out, bool encodeType);
template <class T>
[[nodiscard]] bool EqualValue(const T& a, const T& b);
template <class T>
void ReadFields(T& object, const PropertyTree& tree, ConfigReadContext& ctx);
template <class T>
void UpdateFields(T& object, const PropertyTree& live, const PropertyTree& patch,
                  ConfigReadContext& ctx);
template <class T>
void ResetFields(T& object);
template <class T>
void WriteFields(const T& object, PropertyTree& tree);
template <class T>
void WriteJsonFields(const T& object, std::string& out, bool& first);
template <class T>
[[nodiscard]] bool EqualFields(const T& a, const T& b);

// The current name wins over the former ones, which are tried in their listed order, so a document
// holding both uses the new key. A null value counts as present and ends the search.
template <class F>
[[nodiscard]] ConfigValue FindField(const PropertyTree& tree, const F& field) noexcept {
    ConfigValue value = ConfigValue::Of(tree, field.name);
    if (value.Present()) return value;
    for (const std::string_view former : field.FormerNames()) {
        value = ConfigValue::Of(tree, former);
        if (value.Present()) return value;
    }
    return {};
}

// A null value: empty for optional and pointer members, otherwise the field's default.
template <class T, class F>
void AssignNull(T& object, const F& field, std::optional<T>& defaults) {
    using M = typename F::MemberType;
    // Null empties these members even when a default-constructed T would hold a value in them.
    if constexpr (IsOptional<M>::value || IsSharedPtr<M>::value) {
        object.*(field.member) = M{};
    } else {
        // The default object is built at the first null that needs it and reused for later ones in
        // the same pass, so documents without nulls do not pay for it.
        if (!defaults) defaults.emplace();
        object.*(field.member) = (*defaults).*(field.member);
    }
}

template <class T>
void ReadFields(T& object, const PropertyTree& tree, ConfigReadContext& ctx) {
    std::optional<T> defaults;
    ForEachField<T>([&](const auto& field) {
        const ConfigValue value = FindField(tree, field);
        // The field keeps what it holds, which in Deserialize is the value from T's constructor.
        if (!value.Present()) return;
        // The current name is pushed even when the value was found under a former one, so an error
        // path may name a key that the document spells differently.
        ctx.Push(field.name);
        if (value.IsNull())
            AssignNull(object, field, defaults);
        else
            ReadValue(object.*(field.member), value, ctx, field.encodeInstanceType);
        ctx.Pop();
    });
}

// The patch only tells which fields to look at; the values come from the live tree. With live
// {"a":1,"b":5} and patch {"b":5}, b is read again and a is left alone, even if the object holds
// something else in it.
template <class T>
void UpdateFields(T& object, const PropertyTree& live, const PropertyTree& patch,
                  ConfigReadContext& ctx) {
    std::optional<T> defaults;
    ForEachField<T>([&](const auto& field) {
        const ConfigValue touched = FindField(patch, field);
        if (!touched.Present()) return;
        const ConfigValue value = FindField(live, field);
        if (!value.Present()) {  // removed by an undo: what a fresh read leaves
            if (!defaults) defaults.emplace();
            object.*(field.member) = (*defaults).*(field.member);
            return;
        }
        ctx.Push(field.name);
        if (value.IsNull())
            AssignNull(object, field, defaults);
        else
            UpdateValue(object.*(field.member), value, touched, ctx, field.encodeInstanceType);
        ctx.Pop();
    });
}

template <class T>
void ResetFields(T& object) {
    static_assert(!std::is_abstract_v<T>, "reset needs a concrete type");
    const T defaults{};
    // Copies field by field instead of assigning the object, so it also works for types that
    // cannot be copied, such as those derived from ConfigNodeBase.
    ForEachField<T>([&](const auto& field) { object.*(field.member) = defaults.*(field.member); });
}

template <class T>
void WriteFields(const T& object, PropertyTree& tree) {
    ForEachField<T>([&](const auto& field) {
        // Only the two writers look at this mark; a key that is present in a tree is still read
        // into the field.
        if (field.dontSerializeToConfig) return;
        WriteValue(object.*(field.member), tree, field.name, field.encodeInstanceType);
    });
}

template <class T>
void WriteJsonFields(const T& object, std::string& out, bool& first) {
    ForEachField<T>([&](const auto& field) {
        if (field.dontSerializeToConfig) return;
        if (!first) out.push_back(',');
        // The flag belongs to the caller, which may already have put an entry into the object
        // before the fields.
        first = false;
        AppendJsonString(out, field.name);
        out.push_back(':');
        WriteJsonValue(object.*(field.member), out, field.encodeInstanceType);
    });
}

template <class T>
bool EqualFields(const T& a, const T& b) {
    bool equal = true;
    ForEachField<T>([&](const auto& field) {
        // The lambda cannot end the walk, so the flag skips the remaining comparisons once a
        // difference is found.
        if (equal) equal = EqualValue(a.*(field.member), b.*(field.member));
    });
    return equal;
}

// Expects a value that is present and not null; the callers deal with null first, because its
// meaning depends on where it stands. `encodeType` is merely passed down: a pointer member follows
// a type name in the object whether or not the field asks for one.
template <class T>
void ReadValue(T& out, const ConfigValue& value, ConfigReadContext& ctx, bool encodeType) {
    // Has to stand before the integral branch, because is_integral is also true for bool and would
    // send it to ReadUnsigned.
    if constexpr (std::is_same_v<T, bool>) {
        out = ReadBool(value, ctx);
    } else if constexpr (std::is_enum_v<T>) {
        // Read as the underlying integer, so its range is checked, but a number without a matching
        // enumerator is accepted.
        std::underlying_type_t<T> raw{};
        ReadValue(raw, value, ctx, false);
        out = static_cast<T>(raw);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>)
            out = static_cast<T>(ReadSigned(value, std::numeric_limits<T>::min(),
                                            std::numeric_limits<T>::max(), ctx));
        else
            out = static_cast<T>(ReadUnsigned(value, std::numeric_limits<T>::max(), ctx));
    } else if constexpr (std::is_floating_point_v<T>) {
        out = static_cast<T>(ReadDouble(value, ctx));
    } else if constexpr (std::is_same_v<T, std::string>) {
        out = ReadString(value, ctx);
    } else if constexpr (IsDuration<T>::value) {
        // A coarser member drops the rest toward zero: "00:00:01.5" fills a member in seconds with
        // 1.
        out = std::chrono::duration_cast<T>(ReadDuration(value, ctx));
    } else if constexpr (IsTimePoint<T>::value) {
        out = T(std::chrono::duration_cast<typename T::duration>(ReadDateTime(value, ctx)));
    } else if constexpr (IsOptional<T>::value) {
        // A value already there is read over, so nested fields missing from the tree keep their
        // content. AssignValue clears the optional first where that is not wanted.
        if (!out) out.emplace();
        ReadValue(*out, value, ctx, encodeType);
    } else if constexpr (IsVector<T>::value) {
        using U = typename T::value_type;
        RequireContainer(value, ctx);
        // Built aside and moved in at the end, so an element that fails leaves the old list as it
        // was.
        T result;
        result.reserve(value.tree->ElementCount());
        std::size_t index = 0;
        value.tree->ForEachElement([&](const Property* leaf, const PropertyTree* tree) {
            U element{};
            const ConfigValue elementValue{leaf, tree};
            // A null element becomes U{} and keeps its place: [1,null,3] gives 1, 0, 3 for
            // integers, and the index in an error path still matches the document.
            if (!elementValue.IsNull()) {
                ctx.PushIndex(index);
                ReadValue(element, elementValue, ctx, encodeType);
                ctx.Pop();
            }
            result.push_back(std::move(element));
            ++index;
        });
        out = std::move(result);
    } else if constexpr (IsMap<T>::value) {
        using U = typename T::mapped_type;
        RequireObject(value, ctx);
        // Replaces the whole map, so keys missing from the tree are gone afterwards; a failing
        // entry leaves the old map untouched.
        T result;
        auto add = [&](const std::string& key, const ConfigValue& entry) {
            U element{};
            if (!entry.IsNull()) {
                ctx.Push(key);
                ReadValue(element, entry, ctx, encodeType);
                ctx.Pop();
            }
            result.insert_or_assign(key, std::move(element));
        };
        // Leaves and sub-trees are held in separate lists, so both are walked.
        for (const Property& property : value.tree->Properties())
            add(property.key, ConfigValue{&property, nullptr});
        for (const auto& tree : value.tree->Trees())
            add(tree->Key(), ConfigValue{nullptr, tree.get()});
        out = std::move(result);
    } else if constexpr (IsSharedPtr<T>::value) {
        using U = typename T::element_type;
        RequireObject(value, ctx);
        if constexpr (std::is_polymorphic_v<U>) {
            // An object without a type name is read as U itself, which works only when U is not
            // abstract.
            const std::string typeName = InstanceTypeOf(*value.tree);
            if (!typeName.empty()) {
                const auto* entry = ConfigInstanceTypes<U>::Find(typeName);
                if (entry == nullptr) ctx.Fail("Unknown instance type '" + typeName + "'", value);
                // Filled before it is assigned, so a failing read leaves `out` with its old
                // object. The result is a new object, and other holders of the old pointer do not
                // see it; UpdateValue is the way to change one in place.
                std::shared_ptr<U> made = entry->create();
                entry->read(*made, *value.tree, ctx);
                out = std::move(made);
                return;
            }
        }
        if constexpr (std::is_abstract_v<U>) {
            ctx.Fail("The object has no instance type", value);
        } else {
            auto made = std::make_shared<U>();
            ReadValue(*made, value, ctx, false);
            out = std::move(made);
        }
    } else if constexpr (HasConfigFields<T>) {
        RequireObject(value, ctx);
        ReadFields(out, *value.tree, ctx);
    } else {
        static_assert(AlwaysFalse<T>, "this type cannot be read from configuration");
    }
}

// Replaces the old content in the cases where ReadValue would merge into it: optionals are emptied
// and nested objects go back to their type's defaults before the read. The other kinds are
// replaced by ReadValue anyway.
template <class T>
void AssignValue(T& out, const ConfigValue& value, ConfigReadContext& ctx, bool encodeType) {
    if constexpr (IsOptional<T>::value) {
        out.reset();
        ReadValue(out, value, ctx, encodeType);
    } else if constexpr (HasConfigFields<T> && !IsSharedPtr<T>::value) {
        // Checked before the reset, so a value of the wrong kind throws while `out` is still
        // intact.
        RequireObject(value, ctx);
        ResetFields(out);
        ReadFields(out, *value.tree, ctx);
    } else {
        ReadValue(out, value, ctx, encodeType);
    }
}

// Goes into the existing value only when live value and patch are both objects; otherwise the last
// line rebuilds it from the live tree. Lists take that way each time. With the patch
// {"limits":{"max":5}}, only max inside the nested limits object is read again.
template <class T>
void UpdateValue(T& out, const ConfigValue& live, const ConfigValue& patch, ConfigReadContext& ctx,
                 bool encodeType) {
    const bool merged = live.IsObject() && patch.IsObject();
    if constexpr (IsOptional<T>::value) {
        // An empty optional falls through and is built from the whole live value, since the patch
        // may carry only part of it.
        if (out && merged) return UpdateValue(*out, live, patch, ctx, encodeType);
    } else if constexpr (IsMap<T>::value) {
        if (merged) {
            using U = typename T::mapped_type;
            // The live tree decides about each key the patch names: missing there means erase,
            // null means U{}, a key the map already has is updated in place, and a new one is read
            // in full. Entries the patch does not name stay as they are.
            auto refresh = [&](const std::string& key, const ConfigValue& patchEntry) {
                const ConfigValue entry = ConfigValue::Of(*live.tree, key);
                if (!entry.Present()) {  // removed by an undo
                    out.erase(key);
                    return;
                }
                ctx.Push(key);
                auto it = out.find(key);
                if (entry.IsNull()) {
                    out.insert_or_assign(key, U{});
                } else if (it != out.end()) {
                    UpdateValue(it->second, entry, patchEntry, ctx, encodeType);
                } else {
                    U element{};
                    ReadValue(element, entry, ctx, encodeType);
                    out.insert_or_assign(key, std::move(element));
                }
                ctx.Pop();
            };
            for (const Property& property : patch.tree->Properties())
                refresh(property.key, ConfigValue{&property, nullptr});
            for (const auto& tree : patch.tree->Trees())
                refresh(tree->Key(), ConfigValue{nullptr, tree.get()});
            return;
        }
    } else if constexpr (IsSharedPtr<T>::value) {
        using U = typename T::element_type;
        if (out && merged) {
            if constexpr (std::is_polymorphic_v<U>) {
                // typeid gives the class of the actual object only through a reference or
                // dereferenced pointer to a polymorphic type; `out` itself would give the
                // pointer's type.
                const U& held = *out;
                const auto* current = ConfigInstanceTypes<U>::Find(std::type_index(typeid(held)));
                const std::string typeName = InstanceTypeOf(*live.tree);
                const auto* named =
                    typeName.empty() ? nullptr : ConfigInstanceTypes<U>::Find(typeName);
                // In place only while the live tree still names the class the pointer holds, and
                // then other holders of the pointer see the new values too. With a different or
                // missing name control falls through to AssignValue, which creates a new object or
                // fails.
                if (current != nullptr && named == current)
                    return current->update(*out, *live.tree, *patch.tree, ctx);
            } else {
                return UpdateValue(*out, live, patch, ctx, false);
            }
        }
    } else if constexpr (HasConfigFields<T>) {
        if (merged) return UpdateFields(out, *live.tree, *patch.tree, ctx);
    }
    AssignValue(out, live, ctx, encodeType);
}

template <class T>
void WriteValue(const T& value, PropertyTree& parent, std::string_view key, bool encodeType) {
    // Array elements have no key, so `key` counts only when the parent is an object; the vector
    // branch passes an empty one.
    auto leaf = [&](std::string text, PropertyType type) {
        if (parent.IsArray())
            parent.AppendElement(Property{std::string(), std::move(text), type});
        else
            parent.SetProperty(std::string(key), std::move(text), type);
    };
    // Attaches the empty node first and returns a reference to it, so the caller fills it where it
    // already sits in the parent.
    auto child = [&](PropertyTree::Kind kind) -> PropertyTree& {
        auto tree = std::make_shared<PropertyTree>(kind, std::string(key));
        return parent.IsArray() ? parent.AppendElement(std::move(tree))
                                : parent.SetTree(std::move(tree));
    };
    if constexpr (std::is_same_v<T, bool>) {
        leaf(value ? "true" : "false", PropertyType::Boolean);
    } else if constexpr (std::is_enum_v<T>) {
        // Stored as a number, so enumerators may be renamed freely, but changing their values
        // changes what existing documents mean.
        WriteValue(static_cast<std::underlying_type_t<T>>(value), parent, key, false);
    } else if constexpr (std::is_integral_v<T>) {
        leaf(std::to_string(value), PropertyType::Number);
    } else if constexpr (std::is_floating_point_v<T>) {
        // JSON has no NaN or infinity. Such a value is logged and stored as null, which a later
        // read of the field turns into its default.
        if (auto text = FormatDouble(static_cast<double>(value))) {
            leaf(std::move(*text), PropertyType::Number);
        } else {
            ReportUnwritable(std::to_string(value), typeid(T), key);
            leaf("null", PropertyType::Null);
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        leaf(value, PropertyType::String);
    } else if constexpr (IsDuration<T>::value) {
        leaf(FormatDuration(std::chrono::duration_cast<Ticks>(value)), PropertyType::String);
    } else if constexpr (IsTimePoint<T>::value) {
        leaf(FormatDateTime(std::chrono::duration_cast<Ticks>(value.time_since_epoch())),
             PropertyType::String);
    } else if constexpr (IsOptional<T>::value) {
        // An empty optional is written as null and not left out, because a missing key would leave
        // the member's default standing on the next read.
        if (value)
            WriteValue(*value, parent, key, encodeType);
        else
            leaf("null", PropertyType::Null);
    } else if constexpr (IsVector<T>::value) {
        PropertyTree& container = child(PropertyTree::Kind::Array);
        for (const auto& element : value) WriteValue(element, container, {}, encodeType);
    } else if constexpr (IsMap<T>::value) {
        PropertyTree& tree = child(PropertyTree::Kind::Object);
        for (const auto& [entryKey, element] : value)
            WriteValue(element, tree, entryKey, encodeType);
    } else if constexpr (IsSharedPtr<T>::value) {
        using U = typename T::element_type;
        if (!value) {
            leaf("null", PropertyType::Null);
            return;
        }
        if constexpr (std::is_polymorphic_v<U>) {
            const U& held = *value;
            // The type name is needed where a reader could not tell which class to create: U is
            // abstract, or the object is of a class derived from it. `encodeType` asks for the
            // name even when the object is a plain U.
            if (std::is_abstract_v<U> || encodeType ||
                std::type_index(typeid(held)) != std::type_index(typeid(U))) {
                const auto* entry = ConfigInstanceTypes<U>::Find(std::type_index(typeid(held)));
                // A class without an entry is logged and replaced by null; the rest of the
                // surrounding object is still written.
                if (entry == nullptr) {
                    ReportUnwritable("instance", typeid(held), key);
                    leaf("null", PropertyType::Null);
                    return;
                }
                PropertyTree& tree = child(PropertyTree::Kind::Object);
                tree.SetProperty(std::string(InstanceTypeKey), entry->TypeName(),
                                 PropertyType::String);
                entry->write(*value, tree);
                return;
            }
        }
        if constexpr (!std::is_abstract_v<U>) WriteValue(*value, parent, key, false);
    } else if constexpr (HasConfigFields<T>) {
        WriteFields(value, child(PropertyTree::Kind::Object));
    } else {
        static_assert(AlwaysFalse<T>, "this type cannot be written to configuration");
    }
}

// Follows WriteValue branch by branch but appends text directly, without building a tree. Support
// for a further member type has to be added to both, as well as to ReadValue, or one of the
// operations stops compiling for it.
template <class T>
void WriteJsonValue(const T& value, std::string& out, bool encodeType) {
    if constexpr (std::is_same_v<T, bool>) {
        out.append(value ? "true" : "false");
    } else if constexpr (std::is_enum_v<T>) {
        WriteJsonValue(static_cast<std::underlying_type_t<T>>(value), out, false);
    } else if constexpr (std::is_integral_v<T>) {
        out.append(std::to_string(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        if (auto text = FormatDouble(static_cast<double>(value))) {
            out.append(*text);
        } else {
            // The key is not known at this level, so the message is given an empty one.
            ReportUnwritable(std::to_string(value), typeid(T), {});
            out.append("null");
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        AppendJsonString(out, value);
    } else if constexpr (IsDuration<T>::value) {
        AppendJsonString(out, FormatDuration(std::chrono::duration_cast<Ticks>(value)));
    } else if constexpr (IsTimePoint<T>::value) {
        AppendJsonString(
            out, FormatDateTime(std::chrono::duration_cast<Ticks>(value.time_since_epoch())));
    } else if constexpr (IsOptional<T>::value) {
        if (value)
            WriteJsonValue(*value, out, encodeType);
        else
            out.append("null");
    } else if constexpr (IsVector<T>::value) {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value) {
            if (!first) out.push_back(',');
            first = false;
            WriteJsonValue(element, out, encodeType);
        }
        out.push_back(']');
    } else if constexpr (IsMap<T>::value) {
        out.push_back('{');
        bool first = true;
        // A std::map is walked in key order, so the text does not depend on the order in which
        // entries were added.
        for (const auto& [entryKey, element] : value) {
            if (!first) out.push_back(',');
            first = false;
            AppendJsonString(out, entryKey);
            out.push_back(':');
            WriteJsonValue(element, out, encodeType);
        }
        out.push_back('}');
    } else if constexpr (IsSharedPtr<T>::value) {
        using U = typename T::element_type;
        if (!value) {
            out.append("null");
            return;
        }
        if constexpr (std::is_polymorphic_v<U>) {
            const U& held = *value;
            if (std::is_abstract_v<U> || encodeType ||
                std::type_index(typeid(held)) != std::type_index(typeid(U))) {
                const auto* entry = ConfigInstanceTypes<U>::Find(std::type_index(typeid(held)));
                if (entry == nullptr) {
                    ReportUnwritable("instance", typeid(held), {});
                    out.append("null");
                    return;
                }
                out.push_back('{');
                AppendJsonString(out, InstanceTypeKey);
                out.push_back(':');
                AppendJsonString(out, entry->TypeName());
                // Starts as false because the type name already stands in the object, so the first
                // field puts a comma in front of itself.
                bool first = false;
                entry->writeJson(*value, out, first);
                out.push_back('}');
                return;
            }
        }
        if constexpr (!std::is_abstract_v<U>) WriteJsonValue(*value, out, false);
    } else if constexpr (HasConfigFields<T>) {
        out.push_back('{');
        bool first = true;
        WriteJsonFields(value, out, first);
        out.push_back('}');
    } else {
        static_assert(AlwaysFalse<T>, "this type cannot be written as JSON");
    }
}

template <class T>
bool EqualValue(const T& a, const T& b) {
    if constexpr (IsOptional<T>::value) {
        if (a.has_value() != b.has_value()) return false;
        // Both are filled or both empty at this point, so testing one is enough.
        return !a || EqualValue(*a, *b);
    } else if constexpr (IsVector<T>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!EqualValue(a[i], b[i])) return false;
        return true;
    } else if constexpr (IsMap<T>::value) {
        if (a.size() != b.size()) return false;
        // Sizes are equal and both maps are sorted, so one walk in step finds a difference, and
        // `ib` cannot run past its end.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
            if (ia->first != ib->first || !EqualValue(ia->second, ib->second)) return false;
        return true;
    } else if constexpr (IsSharedPtr<T>::value) {
        using U = typename T::element_type;
        // Two null pointers are equal, one is not equal to an object. Otherwise content is
        // compared and not the address, so separate objects with the same fields are equal.
        if (!a || !b) return !a && !b;
        if constexpr (std::is_polymorphic_v<U>) {
            const U& left = *a;
            const U& right = *b;
            if (std::type_index(typeid(left)) != std::type_index(typeid(right))) return false;
            // The entry compares the fields of the actual class, including those U does not have.
            // A plain U without an entry is compared through its own fields below.
            if (const auto* entry = ConfigInstanceTypes<U>::Find(std::type_index(typeid(left))))
                return entry->equal(left, right);
        }
        if constexpr (std::is_abstract_v<U>)
            return false;
        else
            return EqualValue(*a, *b);
    } else if constexpr (HasConfigFields<T>) {
        return EqualFields(a, b);
    } else {
        // For floating point this means that NaN differs from itself, so two objects holding NaN
        // in the same field are unequal.
        return a == b;
    }
}

}  // namespace config_detail

// The field-driven operations on configuration types.
class ConfigSerializer {
  public:
    // Reads `tree` into `object`: present keys overwrite fields, missing keys keep them.
    // Throws ConfigReadError.
    template <class T>
    static void Read(T& object, const PropertyTree& tree) {
        ConfigReadContext ctx;
        // Fields are written one after the other: when one throws, those before it in the list
        // already have their new values.
        config_detail::ReadFields(object, tree, ctx);
    }
    template <class T>
    [[nodiscard]] static T Deserialize(const PropertyTree& tree) {
        T object{};
        Read(object, tree);
        return object;
    }
    // The object as a tree (fields marked DontSerializeToConfig left out).
    template <class T>
    [[nodiscard]] static PropertyTree ToPropertyTree(const T& object) {
        PropertyTree tree;
        config_detail::WriteFields(object, tree);
        return tree;
    }
    // Compact JSON text with the fields in declaration order.
    template <class T>
    [[nodiscard]] static std::string ToJson(const T& object) {
        std::string out;
        // WriteJsonValue adds the braces around the fields. The type name is left out for the
        // outermost object, since the caller names T when reading it back.
        config_detail::WriteJsonValue(object, out, false);
        return out;
    }
    // Refreshes the fields `patch` touches from the already patched `live` tree; nested
    // objects and maps are updated in place, lists rebuilt. Throws ConfigReadError.
    template <class T>
    static void Update(T& object, const PropertyTree& live, const PropertyTree& patch) {
        ConfigReadContext ctx;
        config_detail::UpdateFields(object, live, patch, ctx);
    }
    // Every field back to its default; members that are not fields are kept.
    template <class T>
    static void Reset(T& object) {
        config_detail::ResetFields(object);
    }
    template <class T>
    [[nodiscard]] static bool Equal(const T& a, const T& b) {
        // Fields that are marked to be left out when writing count in the comparison as well.
        return config_detail::EqualValue(a, b);
    }
};

template <class Base>
template <class Derived>
void ConfigInstanceTypes<Base>::Register(std::string fullName, std::string moduleName) {
    static_assert(std::is_base_of_v<Base, Derived> && !std::is_abstract_v<Derived>);
    // The lambdas capture nothing and so convert to the plain function pointers of Entry. The
    // values are matched to the members by position, so a member added to Entry needs its value at
    // the same place here.
    auto entry = std::unique_ptr<Entry>(new Entry{
        std::move(fullName),
        std::move(moduleName),
        std::type_index(typeid(Derived)),
        {},
        []() -> std::shared_ptr<Base> { return std::make_shared<Derived>(); },
        [](Base& object, const PropertyTree& tree, ConfigReadContext& ctx) {
            // A static_cast down to Derived does not compile when Base is a virtual base, so
            // registered classes have to inherit it in the ordinary way.
            config_detail::ReadFields(static_cast<Derived&>(object), tree, ctx);
        },
        [](Base& object, const PropertyTree& live, const PropertyTree& patch,
           ConfigReadContext& ctx) {
            config_detail::UpdateFields(static_cast<Derived&>(object), live, patch, ctx);
        },
        [](Base& object) { config_detail::ResetFields(static_cast<Derived&>(object)); },
        [](const Base& object, PropertyTree& tree) {
            config_detail::WriteFields(static_cast<const Derived&>(object), tree);
        },
        [](const Base& object, std::string& out, bool& first) {
            config_detail::WriteJsonFields(static_cast<const Derived&>(object), out, first);
        },
        [](const Base& a, const Base& b) {
            return config_detail::EqualFields(static_cast<const Derived&>(a),
                                              static_cast<const Derived&>(b));
        }});
    // Taken only after the entry is complete, so the lock covers just the search and the
    // insertion.
    std::lock_guard lock(Mutex());
    for (auto& existing : Entries())
        if (existing->type == entry->type) {
            // In place, so that entries already handed out stay valid.
            entry->formerNames = std::move(existing->formerNames);
            *existing = std::move(*entry);
            return;
        }
    Entries().push_back(std::move(entry));
}

}  // namespace tessary
