/*
 * Turns a captured exception into text by rethrowing it to learn its dynamic type, then following
 * std::nested_exception links by recursion; a null pointer gives an empty string.
 */
#include "framework/threading/ExceptionText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tessary {

namespace {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

void Append(const std::exception_ptr& error, std::string& out, int depth) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        out += TypeName(typeid(e));
        out += ": ";
        out += e.what();
        const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
        // Bounds the recursion: depth starts at 0, so at most 17 exceptions are written.
        if (nested && nested->nested_ptr() && depth < 16) {
            out += " ---> ";
            Append(nested->nested_ptr(), out, depth + 1);
        }
    } catch (...) {
        // Something not derived from std::exception has no what(), so only its type is written.
        const std::type_info* type = abi::__cxa_current_exception_type();
        out += type ? TypeName(*type) : std::string("unknown exception");
    }
}

}  // namespace

std::string ExceptionText(const std::exception_ptr& error) {
    if (!error) return {};
    std::string out;
    Append(error, out, 0);
    return out;
}

}  // namespace tessary
