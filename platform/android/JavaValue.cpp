/*
 * Implements the typed values that cross the bridge: naming them, matching them against declared
 * parameter types and reading them back as C++ types. A value's kind comes from which alternative
 * of its variant is active, and both overload matching and error texts build on that kind.
 * Matching is strict, with no numeric widening and no class hierarchy. Reads through As repeat the
 * check and throw ClassCastException for a wrong kind.
 */
#include "platform/android/JavaValue.h"

#include "platform/android/JavaObject.h"

namespace platform::android {

std::string JavaType::Name() const {
    switch (kind) {
        case JavaKind::Void:
            return "void";
        case JavaKind::Null:
            return "null";
        case JavaKind::Boolean:
            return "boolean";
        case JavaKind::Int:
            return "int";
        case JavaKind::Long:
            return "long";
        case JavaKind::Float:
            return "float";
        case JavaKind::Double:
            return "double";
        case JavaKind::String:
            return "java.lang.String";
        // An object or proxy type is named by the class or interface it carries, the same text
        // Matches compares.
        case JavaKind::Object:
        case JavaKind::Proxy:
            return className;
    }
    return "?";
}

// The base is initialized before the member, so the text is built from javaClass before the string
// is moved away.
JavaException::JavaException(std::string javaClass, const std::string& message)
    : std::runtime_error(javaClass + ": " + message), javaClass_(std::move(javaClass)) {}

// An empty pointer leaves the variant at its null alternative. Kind then reports Null, and
// TypeName can dereference a stored object without a check.
JavaValue::JavaValue(std::shared_ptr<JavaInstance> v) {
    if (v) v_ = std::move(v);
}

JavaValue::JavaValue(std::shared_ptr<JavaProxy> v) {
    if (v) v_ = std::move(v);
}

// The numbers follow the order of alternatives in Storage; reordering that variant means changing
// this switch and the std::get indexes in TypeName.
JavaKind JavaValue::Kind() const noexcept {
    switch (v_.index()) {
        case 0:
            return JavaKind::Null;
        case 1:
            return JavaKind::Boolean;
        case 2:
            return JavaKind::Int;
        case 3:
            return JavaKind::Long;
        case 4:
            return JavaKind::Float;
        case 5:
            return JavaKind::Double;
        case 6:
            return JavaKind::String;
        case 7:
            return JavaKind::Object;
        default:
            return JavaKind::Proxy;
    }
}

std::string JavaValue::TypeName() const {
    switch (Kind()) {
        case JavaKind::Object:
            return std::get<7>(v_)->ClassName();
        case JavaKind::Proxy:
            return std::get<8>(v_)->InterfaceName();
        default:
            return JavaType{Kind(), {}}.Name();
    }
}

// An int value fails a long parameter, and null fails any primitive one.
bool JavaValue::Matches(const JavaType& type) const {
    const JavaKind k = Kind();
    switch (type.kind) {
        case JavaKind::Void:
        case JavaKind::Null:
            return false;
        case JavaKind::String:
            return k == JavaKind::String || k == JavaKind::Null;
        case JavaKind::Object:
        case JavaKind::Proxy:
            if (k == JavaKind::Null) return true;
            // A String value fits an object parameter only when that is declared java.lang.Object.
            if (k == JavaKind::String) return type.className == "java.lang.Object";
            if (k != JavaKind::Object && k != JavaKind::Proxy) return false;
            // Names are compared exactly, so an object of a subclass does not fit a parameter
            // declared with its base class. A proxy compares by its interface name.
            return type.className == "java.lang.Object" || TypeName() == type.className;
        default:
            return k == type.kind;
    }
}

void JavaValue::CastFailed(std::string_view wanted) const {
    throw JavaException("java.lang.ClassCastException",
                        TypeName() + " cannot be cast to " + std::string(wanted));
}

template <>
bool JavaValue::As<bool>() const {
    if (auto* p = std::get_if<bool>(&v_)) return *p;
    CastFailed("boolean");
}
template <>
std::int32_t JavaValue::As<std::int32_t>() const {
    if (auto* p = std::get_if<std::int32_t>(&v_)) return *p;
    CastFailed("int");
}
template <>
std::int64_t JavaValue::As<std::int64_t>() const {
    if (auto* p = std::get_if<std::int64_t>(&v_)) return *p;
    CastFailed("long");
}
template <>
float JavaValue::As<float>() const {
    if (auto* p = std::get_if<float>(&v_)) return *p;
    CastFailed("float");
}
template <>
double JavaValue::As<double>() const {
    if (auto* p = std::get_if<double>(&v_)) return *p;
    CastFailed("double");
}
template <>
std::string JavaValue::As<std::string>() const {
    if (auto* p = std::get_if<std::string>(&v_)) return *p;
    // A null text and an empty one look the same to the caller; code that must tell them apart
    // asks IsNull first.
    if (IsNull()) return {};
    CastFailed("java.lang.String");
}
template <>
std::shared_ptr<JavaInstance> JavaValue::As<std::shared_ptr<JavaInstance>>() const {
    if (auto* p = std::get_if<std::shared_ptr<JavaInstance>>(&v_)) return *p;
    // Null comes back as an empty pointer, so callers check before dereferencing; a proxy is a
    // different kind and throws.
    if (IsNull()) return {};
    CastFailed("java.lang.Object");
}
template <>
std::shared_ptr<JavaProxy> JavaValue::As<std::shared_ptr<JavaProxy>>() const {
    if (auto* p = std::get_if<std::shared_ptr<JavaProxy>>(&v_)) return *p;
    if (IsNull()) return {};
    CastFailed("java.lang.reflect.Proxy");
}

// No values give "()", and a null argument appears as "null" because its declared type is unknown
// here.
std::string DescribeArguments(std::span<const JavaValue> values) {
    std::string out = "(";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += values[i].TypeName();
    }
    return out + ")";
}

}  // namespace platform::android
