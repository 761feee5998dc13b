// Large aligned blocks backed by huge pages where the system has them, and the language of the
// system libraries' messages on one thread: a case per platform.
#pragma once

#include <cstddef>

namespace platform {

// A block of `size` bytes aligned to `alignment` (a power of two, `size` a multiple of it), asked to
// be backed by huge pages where the system has them. Raises std::bad_alloc when there is no memory.
void* allocateAligned(size_t alignment, size_t size);
void freeAligned(void* block);

// While it lives, the messages that system libraries translate (libpq's, the C library's) come in
// English on this thread, whatever the user's language: code that tells failures apart by those
// texts reads them as it knows them, and tells the user in its own words.
class EnglishMessages {
public:
    EnglishMessages();
    ~EnglishMessages();
    EnglishMessages(const EnglishMessages&) = delete;
    EnglishMessages& operator=(const EnglishMessages&) = delete;

private:
    void* m_previous = nullptr;
    void* m_english = nullptr;
};

} // namespace platform
