// The platform cases of aligned allocation.
#include "core/platform.h"

#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#else
#include <sys/mman.h>
#endif

namespace platform {

// A block from here must be released through freeAligned, because _aligned_malloc memory cannot go
// to plain free.
void* allocateAligned(size_t alignment, size_t size) {
#ifdef _WIN32
    void* p = _aligned_malloc(size, alignment);
#else
    void* p = std::aligned_alloc(alignment, size);
#endif
    if (!p)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only a hint: the result is ignored, as the block works with ordinary pages too.
    madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

void freeAligned(void* block) {
#ifdef _WIN32
    _aligned_free(block);
#else
    std::free(block);
#endif
}

} // namespace platform
