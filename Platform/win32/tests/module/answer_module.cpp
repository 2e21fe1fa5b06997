// A module for the loader tests: one exported function.
extern "C" __attribute__((visibility("default"))) int kx_test_answer() {
    return 42;
}
