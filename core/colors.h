// 32-bit colour values as the colour and font files store them: 0x00BBGGRR for an RGB colour,
// 0xFF0000nn for system colour nn, which is taken from the current palette.
#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>

namespace colors {

constexpr int32_t kButtonFace = int32_t(0xFF00000F);
constexpr int32_t kWindowText = int32_t(0xFF000008);
constexpr int32_t kInactiveBorder = int32_t(0xFF00000B);
constexpr int32_t kGreen = 0x00008000;
constexpr int32_t kRed = 0x000000FF;
constexpr int32_t kYellow = 0x0000FFFF;
constexpr int32_t kBlue = 0x00FF0000;
constexpr int32_t kWhite = 0x00FFFFFF;
constexpr int32_t kBlack = 0x00000000;

QColor toColor(int32_t value, const QPalette& palette);
QColor toColor(int32_t value); // with the application's palette
int32_t fromColor(const QColor& color);

} // namespace colors
