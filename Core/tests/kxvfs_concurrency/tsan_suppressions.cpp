// Boost.Lockfree's free lists read a node's link before a tagged compare-and-swap confirms it, which
// ThreadSanitizer reports as a race although a stale read is always rejected. Reports with a frame inside
// Boost.Lockfree are dropped (the reused read events of archive files, the queue of extraction contexts); races in
// the file layer's own code have no such frame and are still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:boost::lockfree\n";
}
