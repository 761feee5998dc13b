// The fixed binary records of the data files: 32-bit integers stored low byte first, reading a
// record from the start of its file, and opening a data file for reading at all.
#pragma once

#include "core/result.h"

#include <QString>

#include <cstddef>
#include <cstdint>

class QString;

inline int32_t readInt32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

inline void writeInt32(unsigned char* p, int32_t value) {
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The system's words for the error number `err` (errno), in the user's language.
QString systemMessage(int err);
// "Cannot read "<path>": <the system's words for err>", the readers' failure.
QString cannotRead(const QString& path, int err);

// Opens a file for reading when it is a regular file (links followed): a FIFO, a device or a folder
// gives -1 with errno set, and opening never blocks. The descriptor is the caller's to close.
// These three live in the system's file (osfile_posix.cpp, osfile_win.cpp).
int openRegularFile(const QString& path);
// Closes a descriptor when it goes out of scope (none where it is negative).
struct ClosesFd {
    explicit ClosesFd(int descriptor) : fd(descriptor) {}
    ~ClosesFd();
    ClosesFd(const ClosesFd&) = delete;
    ClosesFd& operator=(const ClosesFd&) = delete;
    int fd;
};
// Reads up to `size` bytes into `out`, as many as there are; `got` says how many. False on a read failure.
// From the descriptor's position, or from offset `at` where one is given (the position stays).
bool readWhole(int fd, char* out, size_t size, size_t& got, int64_t at = -1);

// Reads the first `size` bytes of the file into `out`; a missing, unreadable or shorter file
// leaves `out` untouched and fails.
Result<void> readFileStart(const QString& path, unsigned char* out, size_t size);
