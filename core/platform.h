// Large aligned blocks backed by huge pages where the system has them, a case per platform.
#pragma once

#include <cstddef>

namespace platform {

// A block of `size` bytes aligned to `alignment` (a power of two, `size` a multiple of it), asked to
// be backed by huge pages where the system has them. Raises std::bad_alloc when there is no memory.
void* allocateAligned(size_t alignment, size_t size);
void freeAligned(void* block);

} // namespace platform
