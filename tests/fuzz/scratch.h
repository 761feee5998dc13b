// What the fuzz targets share: a folder of the process's own for the files a reader is given, and
// the offscreen application object for the targets that need fonts or windows.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The process's own folder, made at the first call (in /dev/shm where it can be) and removed at exit.
QString folder();
// Writes the bytes as the whole content of `name` in the folder and returns the file's path.
QString put(const QString& name, const uint8_t* data, size_t size);
// Removes `name` from the folder, if it is there.
void drop(const QString& name);
// Creates the application object once, on the offscreen platform.
void startApplication();

// Ends the process with a message when a property of a reader does not hold; the fuzzer keeps the
// input that did it.
[[noreturn]] void fail(const char* what);
inline void check(bool holds, const char* what) {
    if (!holds)
        fail(what);
}

} // namespace fuzz
