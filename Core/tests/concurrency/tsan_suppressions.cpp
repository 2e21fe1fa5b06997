// The lanes' lock-free queue hands items over through memory fences, which ThreadSanitizer does not model: it
// reports the hand-over inside the queue as a race. Reports with a frame of the queue are therefore dropped;
// races in the tasks themselves have no such frame and are still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:moodycamel::ConcurrentQueue\n";
}
