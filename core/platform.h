// The few operating-system calls the program makes besides Qt: large aligned blocks and advice on
// mapped files. Each has a case per platform here and nowhere else.
#pragma once

#include <cstddef>

namespace platform {

// A block of `size` bytes aligned to `alignment` (a power of two, `size` a multiple of it), asked to
// be backed by huge pages where the system has them. Raises std::bad_alloc when there is no memory.
void* allocateAligned(size_t alignment, size_t size);
void freeAligned(void* block);

// Tells the system a mapped range is about to be read once from start to end.
void adviseSequentialRead(void* mapped, size_t size);

} // namespace platform
