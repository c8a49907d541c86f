#pragma once
// The simulated Java side: classes and listener interfaces registered by name, each with the
// exact methods (name, parameter types, result type) our code may call. Lookups that miss fail
// as on a device: java.lang.ClassNotFoundException, java.lang.NoSuchMethodError.
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/android/JavaValue.h"

namespace platform::android {

class JavaClassDef;
class JavaRuntime;

// A simulated method's body; `self` is null for static methods.
using JavaBody = std::function<JavaValue(JavaInstance* self, const JavaArgs& args)>;
using JavaConstructor =
    std::function<std::shared_ptr<JavaInstance>(const JavaClassDef& cls, const JavaArgs& args)>;

struct JavaMethod {
    std::string name;
    bool isStatic = false;
    std::vector<JavaType> params;
    JavaType result;
    JavaBody body;

    // "static void logEvent(java.lang.String, android.os.Bundle)".
    [[nodiscard]] std::string Signature() const;
    [[nodiscard]] bool Accepts(std::span<const JavaValue> args) const;
};

// One simulated class or interface.
class JavaClassDef {
  public:
    JavaClassDef(std::string name, bool isInterface);

    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    [[nodiscard]] bool IsInterface() const noexcept { return interface_; }

    JavaClassDef& Static(std::string name, std::vector<JavaType> params, JavaType result,
                         JavaBody body);
    JavaClassDef& Method(std::string name, std::vector<JavaType> params, JavaType result,
                         JavaBody body);
    JavaClassDef& Constructor(std::vector<JavaType> params, JavaConstructor make);
    // Interfaces: a method the Java side calls on a listener that implements the interface.
    JavaClassDef& Callback(std::string name, std::vector<JavaType> params);

    // The overload of `name` that takes `args`; with `result`, its result type must match too
    // (Object results match any object type). Null when there is none.
    [[nodiscard]] const JavaMethod* Find(std::string_view name, bool isStatic,
                                         std::span<const JavaValue> args,
                                         const JavaType* result) const;
    [[nodiscard]] const std::vector<JavaMethod>& Methods() const noexcept { return methods_; }
    // The runtime that registered this class.
    [[nodiscard]] const JavaRuntime& Runtime() const noexcept { return *runtime_; }

  private:
    friend class JavaRuntime;
    std::string name_;
    bool interface_;
    const JavaRuntime* runtime_ = nullptr;
    std::vector<JavaMethod> methods_;
    std::vector<std::pair<std::vector<JavaType>, JavaConstructor>> constructors_;
};

// The registry of simulated classes of one device. Classes are registered while the device is
// made and only read afterwards, so calls may come from any thread.
class JavaRuntime {
  public:
    JavaRuntime() = default;
    JavaRuntime(const JavaRuntime&) = delete;
    JavaRuntime& operator=(const JavaRuntime&) = delete;

    JavaClassDef& DefineClass(std::string name);
    JavaClassDef& DefineInterface(std::string name);

    [[nodiscard]] const JavaClassDef* Find(std::string_view name) const;
    // The class, or java.lang.ClassNotFoundException naming it.
    [[nodiscard]] const JavaClassDef& Require(std::string_view name) const;

    JavaValue CallStatic(const JavaClassDef& cls, std::string_view method,
                         std::span<const JavaValue> args, const JavaType& result) const;
    JavaValue CallMethod(const std::shared_ptr<JavaInstance>& self, std::string_view method,
                         std::span<const JavaValue> args, const JavaType& result) const;
    [[nodiscard]] std::shared_ptr<JavaInstance> New(std::string_view className,
                                                    std::span<const JavaValue> args) const;
    // The Java side calling a listener: the method must be declared by the proxy's interface
    // with these argument types, and implemented by the proxy.
    void CallProxy(const std::shared_ptr<JavaProxy>& proxy, std::string_view method,
                   std::vector<JavaValue> args) const;

  private:
    JavaClassDef& Define(std::string name, bool isInterface);
    std::map<std::string, std::unique_ptr<JavaClassDef>, std::less<>> classes_;
};

}  // namespace platform::android
