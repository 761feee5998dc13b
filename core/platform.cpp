// The platform cases of aligned allocation and of the messages' language.
#include "core/platform.h"

#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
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
    void* p = std::aligned_alloc(alignment, size);
#endif
    if (!p)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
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

#ifdef _WIN32
// The Windows libraries are built without translated messages.
EnglishMessages::EnglishMessages() = default;
EnglishMessages::~EnglishMessages() = default;
#else
EnglishMessages::EnglishMessages() {
    locale_t current = uselocale(nullptr);
    locale_t copy = duplocale(current);
    if (!copy)
        return;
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
    uselocale(static_cast<locale_t>(m_previous));
    freelocale(static_cast<locale_t>(m_english));
}
#endif

} // namespace platform
