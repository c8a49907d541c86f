/*
 * Routes calls from Java handles to the simulated runtime and calls from Java back to proxy
 * handlers. A class handle picks its runtime when it is opened, while an object uses the runtime
 * of its own class. Failures surface as JavaException carrying the Java error's class name.
 */
#include "platform/android/JavaObject.h"

#include "platform/device/Device.h"

namespace platform::android {

// The base has no fields, so every name fails here; classes with public fields override this.
JavaValue JavaInstance::GetField(std::string_view name) const {
    throw JavaException("java.lang.NoSuchFieldError",
                        "no field " + std::string(name) + " in class " + ClassName());
}

namespace {
// Each thread has its own pointer, null until set, so one device's platform thread does not affect
// another's.
thread_local const JavaRuntime* threadRuntime = nullptr;
}

// The pointer is not owned and must stay valid while set; null restores the fallback to the
// current device.
void detail::SetThreadRuntime(const JavaRuntime* runtime) noexcept {
    threadRuntime = runtime;
}

const JavaRuntime& detail::CurrentRuntime() {
    if (threadRuntime) return *threadRuntime;
    return Device::Current().Java();
}

const std::string& JavaObject::ClassName() const {
    RequireNotNull("ClassName");
    return instance_->ClassName();
}

// `what` is the method or field being used, so the message tells which access hit the null
// reference.
void JavaObject::RequireNotNull(std::string_view what) const {
    if (!instance_)
        throw JavaException("java.lang.NullPointerException",
                            std::string(what) + " on a null object");
}

JavaValue JavaObject::CallWith(std::string_view method, std::span<const JavaValue> args,
                               const JavaType& result) const {
    RequireNotNull(method);
    // Passes the shared pointer rather than a raw one, so the runtime receives an owning reference
    // to the target.
    return instance_->Class().Runtime().CallMethod(instance_, method, args, result);
}

JavaValue JavaObject::GetField(std::string_view field) const {
    RequireNotNull(field);
    return instance_->GetField(field);
}

JavaClass::JavaClass(std::string_view className) : JavaClass(detail::CurrentRuntime(), className) {}

// The class is looked up before the interface check, so an unknown name fails in Require first.
JavaClass::JavaClass(const JavaRuntime& runtime, std::string_view className)
    : runtime_(&runtime), class_(&runtime.Require(className)) {
    if (class_->IsInterface())
        throw JavaException("java.lang.InstantiationError",
                            std::string(className) + " is an interface");
}

JavaValue JavaClass::CallStaticWith(std::string_view method, std::span<const JavaValue> args,
                                    const JavaType& result) const {
    return runtime_->CallStatic(*class_, method, args, result);
}

void JavaProxy::Invoke(std::string_view method, const JavaArgs& args) const {
    // Names are matched without regard to argument types, so overloads of a Java method share one
    // handler.
    for (const auto& [name, handler] : methods_)
        if (name == method) {
            handler(args);
            return;
        }
    throw JavaException("java.lang.NoSuchMethodError",
                        "no proxy method " + std::string(method) + " in " + interface_);
}

bool JavaProxy::Implements(std::string_view method) const {
    for (const auto& m : methods_)
        if (m.first == method) return true;
    return false;
}

void JavaProxy::Implement(std::string method, Handler handler) {
    // Adds without looking for duplicates; if a name is added twice, Invoke runs the first
    // handler.
    methods_.emplace_back(std::move(method), std::move(handler));
}

}  // namespace platform::android
