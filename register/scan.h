// Telling a barcode scanner from a person at the search field: a scanner types the code and Enter
// in one burst, a few milliseconds a key, faster than anyone types; a person's keys come tens of
// milliseconds apart at the very fastest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace reg {

class ScanWatch {
public:
    // The longest pause between two keys of one scan. Scanners that type as a keyboard do ("HID
    // keyboard" mode) send a key every 1 to 20 ms; people, even typing one digit twice, need over 50.
    static constexpr int64_t kMaxGapMs = 35;

    // A character typed into the field at `ms` (a steady clock's milliseconds).
    void key(int64_t ms, char32_t character);
    // Enter at `ms`: the code, when every key since the burst began and Enter itself came within
    // kMaxGapMs of the one before; nothing when it was typed by hand (or nothing was typed). The
    // burst is over either way.
    std::optional<std::u32string> enter(int64_t ms);
    // Any other key: whatever came before it was no scan.
    void other();

private:
    std::u32string m_burst;
    int64_t m_last = 0;
};

} // namespace reg
