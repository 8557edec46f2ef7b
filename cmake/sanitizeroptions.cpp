// Settings the sanitizer runtimes read at start-up; ASAN_OPTIONS and UBSAN_OPTIONS in the
// environment still override them.

extern "C" {

// Leaks count as failures; the extra checks catch stack use after return and static objects
// used before they are made.
const char* __asan_default_options() {
    return "detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1:strict_init_order=1:strict_string_checks=1";
}

const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
}
