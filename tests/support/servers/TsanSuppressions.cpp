// ThreadSanitizer suppressions of every program that links the test servers (compiled into each
// of them, since nothing references this function and a static library would leave it out).
//
// Libraries that are not instrumented synchronise in ways ThreadSanitizer cannot see:
// - the Debian build of cpp-httplib, between its worker threads;
// - libstdc++'s reference count of a thrown exception, whose last holder frees it: an error made
//   on a pool thread and read by the thread that awaited the task looks unsynchronised.
#if defined(__SANITIZE_THREAD__)
#define ZOOFOLD_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZOOFOLD_TSAN 1
#endif
#endif

#if defined(ZOOFOLD_TSAN)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcpp-httplib.so\n"
           "race:std::__exception_ptr::exception_ptr::_M_release\n";
}
#endif
