#include <pthread.h>

#include "win32/sync.h"

namespace {

pthread_mutex_t* mutex_of(LPCRITICAL_SECTION cs) {
    return static_cast<pthread_mutex_t*>(cs->impl);
}

}  // namespace

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    InitializeCriticalSectionAndSpinCount(cs, 0);
}

extern "C" BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
    auto* mutex = new pthread_mutex_t;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    cs->impl = mutex;
    cs->SpinCount = spinCount;
    return TRUE;
}

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    if (auto* mutex = mutex_of(cs)) {
        pthread_mutex_destroy(mutex);
        delete mutex;
        cs->impl = nullptr;
    }
}

extern "C" void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutex_lock(mutex_of(cs));
}

extern "C" BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    return pthread_mutex_trylock(mutex_of(cs)) == 0 ? TRUE : FALSE;
}

extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutex_unlock(mutex_of(cs));
}
