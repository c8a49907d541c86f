#pragma once
// Values crossing the simulated Android bridge: Java primitives, texts, objects and listener
// proxies, the parameter types simulated methods declare, and the Java-side errors.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform::android {

class JavaInstance;
class JavaProxy;

enum class JavaKind { Void, Null, Boolean, Int, Long, Float, Double, String, Object, Proxy };

// A parameter or result type of a simulated method. Object types carry their class or
// interface name; "java.lang.Object" takes any object.
struct JavaType {
    JavaKind kind = JavaKind::Void;
    std::string className;

    static JavaType Void() { return {JavaKind::Void, {}}; }
    static JavaType Boolean() { return {JavaKind::Boolean, {}}; }
    static JavaType Int() { return {JavaKind::Int, {}}; }
    static JavaType Long() { return {JavaKind::Long, {}}; }
    static JavaType Float() { return {JavaKind::Float, {}}; }
    static JavaType Double() { return {JavaKind::Double, {}}; }
    static JavaType String() { return {JavaKind::String, {}}; }
    static JavaType Object(std::string className = "java.lang.Object") {
        return {JavaKind::Object, std::move(className)};
    }
    // "void", "boolean", "int", "long", "float", "double", "java.lang.String" or the class name.
    [[nodiscard]] std::string Name() const;
};

// An error raised on the Java side ("java.lang.ClassNotFoundException: com.example.Missing").
class JavaException : public std::runtime_error {
  public:
    JavaException(std::string javaClass, const std::string& message);
    [[nodiscard]] const std::string& JavaClass() const noexcept { return javaClass_; }

  private:
    std::string javaClass_;
};

// One value: null, boolean, int, long, float, double, String, an object or a proxy. Each C++
// type maps to exactly one Java type (std::int32_t is int, std::int64_t is long); types without
// a Java counterpart do not convert.
class JavaValue {
  public:
    JavaValue() = default;
    JavaValue(std::nullptr_t) {}
    JavaValue(bool v) : v_(v) {}
    JavaValue(std::int32_t v) : v_(v) {}
    JavaValue(std::int64_t v) : v_(v) {}
    JavaValue(float v) : v_(v) {}
    JavaValue(double v) : v_(v) {}
    JavaValue(std::string v) : v_(std::move(v)) {}
    JavaValue(std::string_view v) : v_(std::string(v)) {}
    JavaValue(const char* v) : v_(std::string(v)) {}
    JavaValue(std::shared_ptr<JavaInstance> v);
    JavaValue(std::shared_ptr<JavaProxy> v);
    template <class P>
    requires(std::is_base_of_v<JavaProxy, P> && !std::is_same_v<JavaProxy, P>)
        JavaValue(std::shared_ptr<P> v)
        : JavaValue(std::static_pointer_cast<JavaProxy>(std::move(v))) {}

    [[nodiscard]] JavaKind Kind() const noexcept;
    [[nodiscard]] bool IsNull() const noexcept { return Kind() == JavaKind::Null; }
    // "null", "boolean", ..., "java.lang.String", an object's class or a proxy's interface.
    [[nodiscard]] std::string TypeName() const;
    // Whether the value can be passed where `type` is declared (null goes to String and objects).
    [[nodiscard]] bool Matches(const JavaType& type) const;

    // The value as T (bool, std::int32_t, std::int64_t, float, double, std::string,
    // std::shared_ptr<JavaInstance>, std::shared_ptr<JavaProxy>); a null String reads "" and a
    // null object an empty pointer. Another kind raises java.lang.ClassCastException.
    template <class T>
    [[nodiscard]] T As() const;

    // The value in its C++ form, for code that switches on it.
    using Storage =
        std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, double, std::string,
                     std::shared_ptr<JavaInstance>, std::shared_ptr<JavaProxy>>;
    [[nodiscard]] const Storage& Raw() const noexcept { return v_; }

  private:
    [[noreturn]] void CastFailed(std::string_view wanted) const;
    Storage v_;
};

template <>
bool JavaValue::As<bool>() const;
template <>
std::int32_t JavaValue::As<std::int32_t>() const;
template <>
std::int64_t JavaValue::As<std::int64_t>() const;
template <>
float JavaValue::As<float>() const;
template <>
double JavaValue::As<double>() const;
template <>
std::string JavaValue::As<std::string>() const;
template <>
std::shared_ptr<JavaInstance> JavaValue::As<std::shared_ptr<JavaInstance>>() const;
template <>
std::shared_ptr<JavaProxy> JavaValue::As<std::shared_ptr<JavaProxy>>() const;

// The arguments of one call, read by position with their types checked.
class JavaArgs {
  public:
    explicit JavaArgs(std::span<const JavaValue> values) : values_(values) {}
    [[nodiscard]] std::size_t Size() const noexcept { return values_.size(); }
    [[nodiscard]] const JavaValue& operator[](std::size_t i) const { return values_[i]; }
    template <class T>
    [[nodiscard]] T Get(std::size_t i) const {
        return values_[i].As<T>();
    }
    [[nodiscard]] std::span<const JavaValue> Values() const noexcept { return values_; }

  private:
    std::span<const JavaValue> values_;
};

// "(java.lang.String, int)": the types of a call's arguments, for error texts.
std::string DescribeArguments(std::span<const JavaValue> values);

}  // namespace platform::android
