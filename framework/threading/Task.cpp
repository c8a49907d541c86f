/*
 * Builds the exception that cancelled tasks carry and logs failures that have no caller left to
 * receive them.
 */
#include "framework/threading/Task.h"

#include "framework/logging/Log.h"
#include "framework/threading/ExceptionText.h"

namespace tessary::detail {

std::exception_ptr MakeCancelledError() {
    return std::make_exception_ptr(TaskCancelled());
}

void ReportCallbackFailure(const std::exception_ptr& error) noexcept {
    // Building or logging the text may throw too, and an exception leaving a noexcept function
    // would terminate the process.
    try {
        const std::string text = ExceptionText(error);
        Log::ErrorFormat("Exception in a task completion callback:\n{0}", text);
    } catch (...) {
    }
}

void ReportUnobservedFailure(const std::exception_ptr& error) noexcept {
    try {
        const std::string text = ExceptionText(error);
        Log::ErrorFormat("Unobserved exception of a forgotten task:\n{0}", text);
    } catch (...) {
    }
}

}  // namespace tessary::detail
