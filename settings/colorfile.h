// "color.dat": the four row colours and the row-fill flag, one 20-byte record.
#pragma once

#include "core/result.h"

#include <QString>

#include <array>
#include <cstdint>

class QString;

namespace settings {

// The colour file's name in the data folder.
constexpr QLatin1String kColorFileName("color.dat");

constexpr int kColorRecordSize = 20;
using ColorRecordBytes = std::array<unsigned char, kColorRecordSize>;

struct RowColors {
    int32_t ready = 0;    // offset 0
    int32_t noRepair = 0; // offset 4
    int32_t inRepair = 0; // offset 8
    int32_t issued = 0;   // offset 12
    uint8_t rowFill = 0;  // offset 16, 1 on
};

RowColors decodeColorRecord(const ColorRecordBytes& record);
// Fills the significant bytes; the three padding bytes stay as the record holds them.
void encodeColorRecord(ColorRecordBytes& record, const RowColors& values);

// The first 20 bytes of the file; a missing, unreadable or shorter file fails.
Result<ColorRecordBytes> readColorFile(const QString& path);
// Replaces the file by the record; a failure says why, in the system's words.
Result<void> writeColorFile(const QString& path, const ColorRecordBytes& record);

} // namespace settings
