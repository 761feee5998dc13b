// What the Windows files of core/ share: wide-character paths, long ones included, the system's
// error codes as errno values, and the C library's descriptors over the system's handles.
#pragma once

#include <QString>

#include <string>
#include <windows.h>

namespace win {

// `path` as the wide-character calls take it: absolute, with backslashes, and past the old length
// limit (MAX_PATH) in the \\?\ form that has none.
std::wstring path(const QString& path);
// The same of a path in UTF-8 (the safe replace's names).
std::wstring path(const std::string& utf8);
// The errno value that tells the same failure as a GetLastError() code.
int errnoOf(DWORD error);
// Sets errno from GetLastError() and returns false, for a failed call.
bool failed();
// Opens a file with every sharing allowed (others may read, write, rename and remove it while it is
// open, as on POSIX); INVALID_HANDLE_VALUE with errno set.
HANDLE open(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL);
// A descriptor of the C library owning `handle` (closed with it); -1 with errno set, the handle closed.
int descriptor(HANDLE handle, bool readOnly);
// The system's handle of a descriptor.
HANDLE handleOf(int fd);

} // namespace win
