// The few calls to the operating system that the file code above it makes, one file per system
// (osfile_posix.cpp, osfile_win.cpp): descriptors are the C library's, failures come back as
// errno values, which systemMessage() words.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

// Opens an existing file to read (`update`: to read and write); -1 with errno set.
int openExisting(const QString& path, bool update = false);
// As above, for a path the safe replace gave (ReplacingFile::tempPath()).
int openExisting(const std::string& nativePath, bool update);
// Closes a descriptor; false with errno set when the system reports a failure.
bool closeFile(int fd);
// Reads up to `size` bytes at offset `at`, the position unchanged: the count read (0 at the end),
// or -1 with errno set.
int64_t readAt(int fd, char* out, size_t size, int64_t at);
// Reads up to `size` bytes from the position: the count, or -1 with errno set.
int64_t readSome(int fd, char* out, size_t size);
// Writes all of `bytes` from the position; false with errno set (ENOSPC where nothing went).
bool writeAll(int fd, const char* bytes, size_t size);
// The file's data and size on the disk; false with errno set.
bool syncData(int fd);
// The open file's size in bytes, or -1 with errno set.
int64_t sizeOf(int fd);
// Tells the system the file is read from start to end (a hint; nothing where it takes none).
void willReadSequentially(int fd);
// The file at `path` in bytes when it is a regular file, or -1.
int64_t regularFileSize(const QString& path);

// Renames, never over another file: 0, or the errno value (EEXIST where `to` is there).
int renameNoReplace(const QString& from, const QString& to);
// Removes a file: 0, or the errno value (ENOENT where there was none).
int removeFile(const QString& path);
// Takes from group and others what they may do with the file (where a file has such modes).
void keepToOwner(const QString& path);

// A shared library by its name and ABI version ("pq", 5: libpq.so.5 here, libpq.dll on Windows),
// loaded for the program's life; nullptr with `error` saying why. Its file's name is `file`.
void* loadLibrary(const char* name, int version, std::string& file, std::string& error);
// A function of a loaded library, or nullptr.
void* symbolOf(void* library, const char* name);

// The user this program runs as, and this computer's name, as the history records them.
QString userName();
QString computerName();

} // namespace os
