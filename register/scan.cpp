// The scanner's burst at the search field.
#include "register/scan.h"

namespace reg {

void ScanWatch::key(int64_t ms, char32_t character) {
    // A key after a pause starts a new burst: what was typed by hand before it is not part of a scan.
    if (m_burst.empty() || ms - m_last > kMaxGapMs)
        m_burst.clear();
    m_burst.push_back(character);
    m_last = ms;
}

std::optional<std::u32string> ScanWatch::enter(int64_t ms) {
    std::u32string burst;
    burst.swap(m_burst);
    if (burst.empty() || ms - m_last > kMaxGapMs)
        return std::nullopt;
    return burst;
}

void ScanWatch::other() {
    m_burst.clear();
}

} // namespace reg
