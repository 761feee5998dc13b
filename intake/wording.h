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
// Whether `unit` (Windows-1251) is one of the unit list's items, "<без гарантии>" included.
bool IsWarrantyUnitItem(std::string_view unit);
// The warranty as the register stores it: WarrantyTermWithUnit, except that a unit typed by hand
// (a text that is none of the list's items) follows the term as typed, since the table has no word
// for it and the typed word must not be lost. Raises AppError when the term is no whole number.
std::string WarrantyTermAsStored(std::string_view term, std::string_view unit);
