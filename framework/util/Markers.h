#pragma once
// Markers shared with the configuration store and the plug-in interface.

namespace tessary {

// Tag for a configuration field that is not written into stored configuration nodes.
struct DontSerializeToConfig {};

// Base of data assets that extend a configuration node.
class ConfigNodeExtension {
  public:
    virtual ~ConfigNodeExtension() = default;
};

// Empty result types of the plug-in interface.
struct FacebookLoginResult {};
struct Push {};

}  // namespace tessary
