// A client's earlier repairs: the register's receipts that carry the same contact phone number.
#pragma once

#include <QString>

#include <string>
#include <string_view>

class CellStore;

namespace earlier {

// Two phone texts are the same number when their digits, read in order, are the same and there are
// at least kMinDigits of them: "8-900-123-45-67" and "89001234567" are one number, while "-" (no
// phone), an empty text or a short code never gathers unrelated clients. No other guessing: "+7 900"
// and "8 900" stay two numbers.
constexpr int kMinDigits = 5;

// The digits of a phone text, or an empty text when it has fewer than kMinDigits.
std::string numberKey(std::string_view phone);

struct Found {
    int count = 0;   // receipts with the same number
    int lastRow = 0; // the latest of them (highest row), 0 when none
};

// Register rows 1 to `recordCount` whose phone is the number `key` (from numberKey); an empty key
// finds nothing.
Found find(const CellStore& cells, int recordCount, std::string_view key);

// "Ранее: 3, последняя №812 от 05.11.2026, Nokia 3310", or an empty text when nothing was found.
QString line(const CellStore& cells, const Found& found);

} // namespace earlier
