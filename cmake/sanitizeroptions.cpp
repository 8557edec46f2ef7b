// Settings the sanitizer runtimes read at start-up; ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS
// in the environment still override them.

// The suppression files of the source tree, so that a program finds them however it is started.
#ifndef QTESK_ASAN_SUPPRESSIONS
#error "QTESK_ASAN_SUPPRESSIONS must name cmake/asan.supp"
#endif
#ifndef QTESK_LSAN_SUPPRESSIONS
#error "QTESK_LSAN_SUPPRESSIONS must name cmake/lsan.supp"
#endif

extern "C" {

// Leaks count as failures; the extra checks catch stack use after return and static objects
// used before they are made. The paths are quoted, as the option parser splits at spaces.
const char* __asan_default_options() {
    return "detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1:strict_init_order=1:strict_string_checks=1:"
           "suppressions='" QTESK_ASAN_SUPPRESSIONS "'";
}

const char* __lsan_default_options() {
    return "suppressions='" QTESK_LSAN_SUPPRESSIONS "'";
}

const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
}
