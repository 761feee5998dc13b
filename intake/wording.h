// The Russian word for a warranty term and its unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `unit` is the unit list's text in Windows-1251; the result is a Windows-1251 word, possibly empty.
std::string WarrantyTermWording(int32_t n, std::string_view unit);
