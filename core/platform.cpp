// The platform cases of aligned allocation and of the messages' language.
#include "core/platform.h"

#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#include <windows.h>
#else
#include <clocale>
#include <locale.h>
#include <sys/mman.h>
#endif

namespace platform {

void* allocateAligned(size_t alignment, size_t size) {
#ifdef _WIN32
    void* p = _aligned_malloc(size, alignment);
#else
    // The arguments come in the opposite order to _aligned_malloc's.
    void* p = std::aligned_alloc(alignment, size);
#endif
    if (!p)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only advice: the result is ignored because the block is usable with ordinary pages too.
    madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

void freeAligned(void* block) {
#ifdef _WIN32
    // Memory from _aligned_malloc must not go to plain free().
    _aligned_free(block);
#else
    std::free(block);
#endif
}

#ifdef _WIN32
void waitWhile(const std::atomic<uint32_t>& word, uint32_t old) {
    // WaitOnAddress compares raw bytes at the address, so the atomic must hold nothing beside its
    // value.
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    // A change just after this load is not missed: WaitOnAddress compares again before it sleeps.
    if (word.load(std::memory_order_acquire) == old)
        WaitOnAddress(const_cast<std::atomic<uint32_t>*>(&word), &old, sizeof old, INFINITE);
}
void wakeAll(std::atomic<uint32_t>& word) {
    WakeByAddressAll(&word);
}
void wakeOne(std::atomic<uint32_t>& word) {
    WakeByAddressSingle(&word);
}
#else
void waitWhile(const std::atomic<uint32_t>& word, uint32_t old) {
    word.wait(old, std::memory_order_acquire);
}
void wakeAll(std::atomic<uint32_t>& word) {
    word.notify_all();
}
void wakeOne(std::atomic<uint32_t>& word) {
    word.notify_one();
}
#endif

#ifdef _WIN32
// The Windows libraries are built without translated messages.
EnglishMessages::EnglishMessages() = default;
EnglishMessages::~EnglishMessages() = default;
#else
EnglishMessages::EnglishMessages() {
    locale_t current = uselocale(nullptr);
    // newlocale may modify or free its base, so it gets a copy, never the locale in use.
    locale_t copy = duplocale(current);
    if (!copy)
        return;
    // Only the messages category changes; number and date formats stay. On success `copy` belongs
    // to the new locale.
    locale_t english = newlocale(LC_MESSAGES_MASK, "C", copy);
    if (!english) {
        freelocale(copy);
        return;
    }
    m_english = english;
    m_previous = current;
    uselocale(english);
}

EnglishMessages::~EnglishMessages() {
    if (!m_english)
        return;
    // Restored before the free, since a locale in use must not be freed; this must run on the
    // constructor's thread.
    uselocale(static_cast<locale_t>(m_previous));
    freelocale(static_cast<locale_t>(m_english));
}
#endif

} // namespace platform
