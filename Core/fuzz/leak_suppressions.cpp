// Leak-checker settings built into every fuzz program, so that a run by hand reports what a CTest run does.
// Boost's lock-free queues link their nodes through tagged pointers, which the leak checker cannot follow; the
// nodes of the file layer's process-wide queue live until the process ends. libFuzzer checks for leaks after many
// inputs; the table of what was suppressed would follow every check.
extern "C" const char* __lsan_default_suppressions() { return "leak:boost::lockfree::detail::freelist_stack\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
