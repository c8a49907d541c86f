#pragma once
// The full text of an exception for logs: its type and message, then each nested exception's
// type and message after " ---> ".
#include <exception>
#include <string>

namespace tessary {

[[nodiscard]] std::string ExceptionText(const std::exception_ptr& error);

}  // namespace tessary
