// The Russian word for a warranty term and its unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `unit` is the unit list's text in Windows-1251; the result is a Windows-1251 word, possibly empty.
std::string WarrantyTermWording(int32_t n, std::string_view unit);
// The term as typed, a blank and the word for its value in `unit` (both Windows-1251); raises
// AppError when the term is no whole number.
std::string WarrantyTermWithUnit(std::string_view term, std::string_view unit);
