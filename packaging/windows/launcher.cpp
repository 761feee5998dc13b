// Starts Orlakt from the Start menu: the register and the settings live in the user's own
// %LOCALAPPDATA%\Orlakt. The first start creates that folder with an empty register in it, so that
// the program opens without the message it gives for a missing register; started by hand, Orlakt
// itself still works in the folder it is started in and says when no register is there.
#include <shlobj.h>
#include <string>
#include <windows.h>

namespace {

std::wstring quoted(const std::wstring& s) {
    std::wstring out = L"\"";
    for (wchar_t c : s)
        out += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);
    return out + L"\"";
}

// The user's own folder of local program data.
std::wstring localAppData() {
    wchar_t* path = nullptr;
    std::wstring out;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path) == S_OK)
        out = path;
    CoTaskMemFree(path);
    return out;
}

int fail(const wchar_t* what) {
    MessageBoxW(nullptr, what, L"Orlakt", MB_ICONERROR | MB_OK);
    return 1;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring base = localAppData();
    if (base.empty())
        return fail(L"Не найдена папка данных пользователя (LOCALAPPDATA).");
    const std::wstring data = base + L"\\Orlakt";
    // Only the launcher that made the folder writes the register, and only where none is yet.
    if (CreateDirectoryW(data.c_str(), nullptr)) {
        const HANDLE h = CreateFileW((data + L"\\base.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    // The program lies beside this launcher.
    wchar_t self[32768];
    const DWORD n = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    if (n == 0 || n >= std::size(self))
        return fail(L"Не найдена папка программы.");
    std::wstring program(self, n);
    program = program.substr(0, program.rfind(L'\\') + 1) + L"orlakt.exe";
    // The launcher's own arguments go on to the program.
    int count = 0;
    std::wstring command = quoted(program) + L" --data " + quoted(data);
    if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            command += L" " + quoted(words[i]);
        LocalFree(words);
    }
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, data.c_str(), &start,
                        &process))
        return fail(L"Не удалось запустить orlakt.exe.");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
