// Large aligned blocks backed by huge pages where the system has them, and the language of the
// system libraries' messages on one thread: a case per platform.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

// A block of `size` bytes aligned to `alignment` (a power of two, `size` a multiple of it), asked to
// be backed by huge pages where the system has them. Raises std::bad_alloc when there is no memory.
void* allocateAligned(size_t alignment, size_t size);
void freeAligned(void* block);

// Sleeps while `word` holds `old` (it may return early: callers look again), and wakes those that
// sleep on it: std::atomic's own wait and notify, except on Windows, where libstdc++'s (a lock and
// a condition beside the word, with no futex) can miss a wake-up and leave a waiter asleep for
// good; the system's WaitOnAddress stands in there.
void waitWhile(const std::atomic<uint32_t>& word, uint32_t old);
void wakeAll(std::atomic<uint32_t>& word);
void wakeOne(std::atomic<uint32_t>& word);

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
