/*
 * Resolves calls into simulated Java classes by name and signature, then runs the C++ body
 * registered for the match. Definitions are built first, through chained calls that append to a
 * class's method and constructor tables. A later call picks the first entry whose parameters
 * accept the arguments and hands them to its body as a JavaArgs view. Calls the other way, to a
 * listener, are checked against the callbacks its interface declares before the proxy is invoked.
 * A call that finds no match throws a JavaException carrying the Java error class.
 */
#include "platform/android/JavaRuntime.h"

#include "platform/android/JavaObject.h"

namespace platform::android {

namespace {
// Wanting an Object accepts a method declared to return Object or String and ignores class names,
// so two different classes match. Wanting a String rejects a method declared as Object, and
// primitives need the same kind: int does not stand in for long.
bool ResultMatches(const JavaType& declared, const JavaType& wanted) {
    if (wanted.kind == JavaKind::Object)
        return declared.kind == JavaKind::Object || declared.kind == JavaKind::String;
    return declared.kind == wanted.kind;
}

[[noreturn]] void NoSuchMethod(const std::string& cls, std::string_view name, bool isStatic,
                               std::span<const JavaValue> args, const JavaType* result) {
    // For a static call with one int this reads "no static method void logEvent(int) in class
    // ...". A null `result` leaves the result type out, as for listener callbacks.
    std::string text = std::string(isStatic ? "no static method " : "no method ") +
                       (result ? result->Name() + " " : std::string()) + std::string(name) +
                       DescribeArguments(args) + " in class " + cls;
    throw JavaException("java.lang.NoSuchMethodError", text);
}
}  // namespace

std::string JavaMethod::Signature() const {
    std::string out = std::string(isStatic ? "static " : "") + result.Name() + " " + name + "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i) out += ", ";
        out += params[i].Name();
    }
    return out + ")";
}

bool JavaMethod::Accepts(std::span<const JavaValue> args) const {
    if (args.size() != params.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!args[i].Matches(params[i])) return false;
    return true;
}

JavaClassDef::JavaClassDef(std::string name, bool isInterface)
    : name_(std::move(name)), interface_(isInterface) {}

JavaClassDef& JavaClassDef::Static(std::string name, std::vector<JavaType> params, JavaType result,
                                   JavaBody body) {
    methods_.push_back(
        {std::move(name), true, std::move(params), std::move(result), std::move(body)});
    return *this;
}

JavaClassDef& JavaClassDef::Method(std::string name, std::vector<JavaType> params, JavaType result,
                                   JavaBody body) {
    methods_.push_back(
        {std::move(name), false, std::move(params), std::move(result), std::move(body)});
    return *this;
}

JavaClassDef& JavaClassDef::Constructor(std::vector<JavaType> params, JavaConstructor make) {
    constructors_.emplace_back(std::move(params), std::move(make));
    return *this;
}

// The empty body marks a declaration: CallMethod treats the entry as missing, while CallProxy uses
// it to check the name and argument types.
JavaClassDef& JavaClassDef::Callback(std::string name, std::vector<JavaType> params) {
    methods_.push_back({std::move(name), false, std::move(params), JavaType::Void(), {}});
    return *this;
}

const JavaMethod* JavaClassDef::Find(std::string_view name, bool isStatic,
                                     std::span<const JavaValue> args,
                                     const JavaType* result) const {
    // The scan follows registration order, so when a null argument fits several overloads the one
    // registered first wins. The returned pointer aims into methods_ and may dangle once another
    // method is added.
    for (const auto& m : methods_)
        if (m.name == name && m.isStatic == isStatic && m.Accepts(args) &&
            (!result || ResultMatches(m.result, *result)))
            return &m;
    return nullptr;
}

// Names must be unique within a runtime: defining one again replaces and destroys the earlier
// class, leaving references to it dangling.
JavaClassDef& JavaRuntime::Define(std::string name, bool isInterface) {
    auto made = std::make_unique<JavaClassDef>(name, isInterface);
    made->runtime_ = this;
    // Taken before the pointer moves into the map. The class itself stays at its heap address, so
    // the reference remains valid as more classes are added.
    auto& ref = *made;
    classes_[std::move(name)] = std::move(made);
    return ref;
}

JavaClassDef& JavaRuntime::DefineClass(std::string name) {
    return Define(std::move(name), false);
}

JavaClassDef& JavaRuntime::DefineInterface(std::string name) {
    return Define(std::move(name), true);
}

const JavaClassDef* JavaRuntime::Find(std::string_view name) const {
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : it->second.get();
}

const JavaClassDef& JavaRuntime::Require(std::string_view name) const {
    if (const auto* cls = Find(name)) return *cls;
    throw JavaException("java.lang.ClassNotFoundException", std::string(name));
}

JavaValue JavaRuntime::CallStatic(const JavaClassDef& cls, std::string_view method,
                                  std::span<const JavaValue> args, const JavaType& result) const {
    const JavaMethod* m = cls.Find(method, true, args, &result);
    if (!m || !m->body) NoSuchMethod(cls.Name(), method, true, args, &result);
    return m->body(nullptr, JavaArgs(args));
}

JavaValue JavaRuntime::CallMethod(const std::shared_ptr<JavaInstance>& self,
                                  std::string_view method, std::span<const JavaValue> args,
                                  const JavaType& result) const {
    if (!self)
        throw JavaException("java.lang.NullPointerException",
                            "calling " + std::string(method) + " on a null object");
    // The lookup uses the object's own class and no base class, so inherited Java methods must be
    // registered on that class too.
    const JavaMethod* m = self->Class().Find(method, false, args, &result);
    if (!m || !m->body) NoSuchMethod(self->ClassName(), method, false, args, &result);
    return m->body(self.get(), JavaArgs(args));
}

std::shared_ptr<JavaInstance> JavaRuntime::New(std::string_view className,
                                               std::span<const JavaValue> args) const {
    const JavaClassDef& cls = Require(className);
    for (const auto& [params, make] : cls.constructors_) {
        // A throwaway method lends its Accepts to the constructor's parameter list, so
        // constructors follow the same matching rules as methods.
        JavaMethod probe{"<init>", false, params, JavaType::Void(), {}};
        if (probe.Accepts(args)) return make(cls, JavaArgs(args));
    }
    throw JavaException("java.lang.NoSuchMethodError",
                        "no constructor " + cls.Name() + DescribeArguments(args));
}

void JavaRuntime::CallProxy(const std::shared_ptr<JavaProxy>& proxy, std::string_view method,
                            std::vector<JavaValue> args) const {
    if (!proxy)
        throw JavaException("java.lang.NullPointerException",
                            "calling " + std::string(method) + " on a null listener");
    const JavaClassDef& iface = Require(proxy->InterfaceName());
    // Callbacks return void and are never static, so the result check is skipped with a null
    // `result`.
    if (!iface.Find(method, false, args, nullptr))
        NoSuchMethod(iface.Name(), method, false, args, nullptr);
    proxy->Invoke(method, JavaArgs(args));
}

}  // namespace platform::android
