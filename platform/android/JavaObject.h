#pragma once
// Handles our code holds on the simulated Java side: a class (static calls), an object (instance
// calls and fields, as returned from static calls) and a proxy (our object implementing a Java
// listener interface). Calls run on the calling thread, as through JNI; simulated classes answer
// listeners later from the platform thread.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/android/JavaRuntime.h"
#include "platform/android/JavaValue.h"

namespace platform::android {

// Base of every simulated Java object.
class JavaInstance : public std::enable_shared_from_this<JavaInstance> {
  public:
    explicit JavaInstance(const JavaClassDef& cls) : class_(&cls) {}
    virtual ~JavaInstance() = default;
    JavaInstance(const JavaInstance&) = delete;
    JavaInstance& operator=(const JavaInstance&) = delete;

    [[nodiscard]] const JavaClassDef& Class() const noexcept { return *class_; }
    [[nodiscard]] const std::string& ClassName() const noexcept { return class_->Name(); }
    // A public field; java.lang.NoSuchFieldError when the class has none of that name.
    [[nodiscard]] virtual JavaValue GetField(std::string_view name) const;

  private:
    const JavaClassDef* class_;
};

namespace detail {
template <class R>
JavaType ResultType();
template <class R>
R FromJava(JavaValue value);
// On a device's platform thread that device's runtime, elsewhere the current engine's.
const JavaRuntime& CurrentRuntime();
// Names the runtime of the calling thread (a device's platform thread sets its own).
void SetThreadRuntime(const JavaRuntime* runtime) noexcept;
}  // namespace detail

// A Java object reference; null when empty.
class JavaObject {
  public:
    JavaObject() = default;
    explicit JavaObject(std::shared_ptr<JavaInstance> instance) : instance_(std::move(instance)) {}

    // new className(args...), on the current engine's device.
    template <class... A>
    [[nodiscard]] static JavaObject New(std::string_view className, A&&... args) {
        const std::array<JavaValue, sizeof...(A)> values{JavaValue(std::forward<A>(args))...};
        return JavaObject(detail::CurrentRuntime().New(className, values));
    }

    // Passes the object as an argument (null when empty).
    operator JavaValue() const { return JavaValue(instance_); }
    [[nodiscard]] bool IsNull() const noexcept { return !instance_; }
    [[nodiscard]] const std::string& ClassName() const;
    [[nodiscard]] const std::shared_ptr<JavaInstance>& Instance() const noexcept {
        return instance_;
    }
    // The simulated object as its C++ class (tests and stand-ins), or null.
    template <class T>
    [[nodiscard]] T* As() const noexcept {
        return dynamic_cast<T*>(instance_.get());
    }

    // Calls an instance method; R is void, bool, std::int32_t, std::int64_t, float, double,
    // std::string or JavaObject. A null reference raises java.lang.NullPointerException.
    template <class R = void, class... A>
    R Call(std::string_view method, A&&... args) const {
        const std::array<JavaValue, sizeof...(A)> values{JavaValue(std::forward<A>(args))...};
        return detail::FromJava<R>(CallWith(method, values, detail::ResultType<R>()));
    }
    template <class R>
    [[nodiscard]] R Get(std::string_view field) const {
        return detail::FromJava<R>(GetField(field));
    }
    JavaValue CallWith(std::string_view method, std::span<const JavaValue> args,
                       const JavaType& result) const;
    [[nodiscard]] JavaValue GetField(std::string_view field) const;

  private:
    void RequireNotNull(std::string_view what) const;
    std::shared_ptr<JavaInstance> instance_;
};

// A class handle for static calls. Opening an unknown class raises
// java.lang.ClassNotFoundException; so does an empty handle.
class JavaClass {
  public:
    // On the current engine's device (on a platform thread, that thread's device).
    explicit JavaClass(std::string_view className);
    JavaClass(const JavaRuntime& runtime, std::string_view className);

    [[nodiscard]] const std::string& Name() const noexcept { return class_->Name(); }

    template <class R = void, class... A>
    R CallStatic(std::string_view method, A&&... args) const {
        const std::array<JavaValue, sizeof...(A)> values{JavaValue(std::forward<A>(args))...};
        return detail::FromJava<R>(CallStaticWith(method, values, detail::ResultType<R>()));
    }
    JavaValue CallStaticWith(std::string_view method, std::span<const JavaValue> args,
                             const JavaType& result) const;

  private:
    const JavaRuntime* runtime_;
    const JavaClassDef* class_;
};

// Our object implementing a Java listener interface. The Java side calls Invoke (through
// JavaRuntime::CallProxy) on the platform thread, so implementations must hand their work to
// the main thread before touching game or framework state.
class JavaProxy : public std::enable_shared_from_this<JavaProxy> {
  public:
    using Handler = std::function<void(const JavaArgs& args)>;

    explicit JavaProxy(std::string interfaceName) : interface_(std::move(interfaceName)) {}
    virtual ~JavaProxy() = default;
    JavaProxy(const JavaProxy&) = delete;
    JavaProxy& operator=(const JavaProxy&) = delete;

    [[nodiscard]] const std::string& InterfaceName() const noexcept { return interface_; }
    // Runs our implementation of `method`; one we do not implement raises
    // java.lang.NoSuchMethodError.
    void Invoke(std::string_view method, const JavaArgs& args) const;
    [[nodiscard]] bool Implements(std::string_view method) const;

  protected:
    // Implements `method` of the interface (called in the constructor of a derived proxy).
    void Implement(std::string method, Handler handler);

  private:
    std::string interface_;
    std::vector<std::pair<std::string, Handler>> methods_;
};

namespace detail {
template <>
inline JavaType ResultType<void>() {
    return JavaType::Void();
}
template <>
inline JavaType ResultType<bool>() {
    return JavaType::Boolean();
}
template <>
inline JavaType ResultType<std::int32_t>() {
    return JavaType::Int();
}
template <>
inline JavaType ResultType<std::int64_t>() {
    return JavaType::Long();
}
template <>
inline JavaType ResultType<float>() {
    return JavaType::Float();
}
template <>
inline JavaType ResultType<double>() {
    return JavaType::Double();
}
template <>
inline JavaType ResultType<std::string>() {
    return JavaType::String();
}
template <>
inline JavaType ResultType<JavaObject>() {
    return JavaType::Object();
}
template <>
inline void FromJava<void>(JavaValue) {}
template <>
inline JavaObject FromJava<JavaObject>(JavaValue value) {
    return JavaObject(value.As<std::shared_ptr<JavaInstance>>());
}
template <class R>
R FromJava(JavaValue value) {
    return value.As<R>();
}
}  // namespace detail

}  // namespace platform::android
