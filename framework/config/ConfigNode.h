#pragma once
// Typed configuration nodes handed out by the store. ConfigNode is an engine data asset with a
// fixed Key; JsonConfigNode is a plain object whose key is derived from its type. Both tell
// their listeners when a patch has changed their content in place.
#include <concepts>
#include <string>
#include <string_view>

#include "engine/events/CallbackList.h"

namespace tessary {

class ConfigNodeBase {
  public:
    ConfigNodeBase() = default;
    ConfigNodeBase(const ConfigNodeBase&) = delete;
    ConfigNodeBase& operator=(const ConfigNodeBase&) = delete;
    virtual ~ConfigNodeBase() = default;

    // Raised after the store has changed this node's content, once OnContentExternallyUpdated
    // has run.
    engine::CallbackList<> UpdatedExternally;

    // Runs the hook, then raises UpdatedExternally (the store calls this).
    void NotifyContentExternallyUpdated() {
        OnContentExternallyUpdated();
        UpdatedExternally.Raise();
    }

  protected:
    virtual void OnContentExternallyUpdated() {}
};

// A node stored under a fixed key of the configuration document.
class ConfigNode : public ConfigNodeBase {
  public:
    [[nodiscard]] virtual std::string_view Key() const = 0;
    [[nodiscard]] virtual bool SupportsCache() const { return true; }
    [[nodiscard]] virtual bool SupportsGoogleSheets() const { return false; }
    [[nodiscard]] virtual bool IsValid() const { return true; }
    // Editor validation; true when it changed the node.
    virtual bool Validate() { return false; }
};

// A plain-object node: stored under "<full type name>, <module name>". Types declare
// `static constexpr std::string_view FullName` and `ModuleName`.
class JsonConfigNode : public ConfigNodeBase {
  public:
    template <class T>
    [[nodiscard]] static std::string KeyFor() {
        std::string key(T::FullName);
        key.append(", ");
        key.append(T::ModuleName);
        return key;
    }
};

template <class T>
concept JsonConfigNodeType = std::derived_from<T, JsonConfigNode> && requires {
    { T::FullName } -> std::convertible_to<std::string_view>;
    { T::ModuleName } -> std::convertible_to<std::string_view>;
};

}  // namespace tessary
