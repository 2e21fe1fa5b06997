#include "object_heap.h"

#include <cstdint>
#include <new>
#include <utility>

#include "kx/object_pool.h"

namespace model::object_heap {

namespace {

constexpr std::size_t kClasses = kLargestPooled / kAlignment;
constexpr std::size_t kChunkBytes = 256 * 1024;

// AddressSanitizer must see each object's own lifetime.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

template <std::size_t... Class>
struct Pools {
    kx::ObjectPool bySize[kClasses] = {
        kx::ObjectPool("model object", std::uint32_t((Class + 1) * kAlignment),
                       std::uint32_t(kChunkBytes / ((Class + 1) * kAlignment)), std::uint32_t(kAlignment))...};
};

template <std::size_t... Class>
auto* makePools(std::index_sequence<Class...>) {
    return new Pools<Class...>;
}

// Never destroyed: an object released during the process's exit still finds its pool.
kx::ObjectPool& poolFor(std::size_t size) {
    static auto* const pools = makePools(std::make_index_sequence<kClasses>());
    return pools->bySize[(size - 1) / kAlignment];
}

bool pooled(std::size_t size) {
    return kPooled && size != 0 && size <= kLargestPooled;
}

}  // namespace

void* allocate(std::size_t size) {
    if (!pooled(size))
        return ::operator new(size);
    if (void* block = poolFor(size).acquire())
        return block;
    throw std::bad_alloc();
}

void release(void* block, std::size_t size) noexcept {
    if (!block)
        return;
    if (!pooled(size)) {
#if defined(__cpp_sized_deallocation)  // off by default in clang
        ::operator delete(block, size);
#else
        ::operator delete(block);
#endif
        return;
    }
    poolFor(size).release(block);
}

}  // namespace model::object_heap
