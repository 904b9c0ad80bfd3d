#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <system_error>

#include "core/files/file_system.h"
#include "core/link/serial_port.h"
#include "core/link/wide_text.h"

namespace z9 {

namespace {

std::wstring Wide(const std::string& path) {
    return WideFromUtf8(path);
}

std::string LastErrorText() {
    return SystemErrorText(static_cast<int>(GetLastError()));
}

std::wstring DirectoryOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return L".";
    }
    return path.substr(0, slash + 1);
}

// A new, empty file in `dir` under a short name of its own (".z9-*.tmp"), opened for writing;
// CREATE_NEW never opens anything already there.
HANDLE CreateTemporary(const std::wstring& dir, std::wstring& temp) {
    static std::atomic<std::uint64_t> counter{0};
    static constexpr wchar_t Digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t x = static_cast<std::uint64_t>(
                              std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                          (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
        x ^= x >> 31;
        std::wstring name = L".z9-";
        for (int i = 0; i < 6; ++i, x /= 36) {
            name += Digits[x % 36];
        }
        name += L".tmp";
        temp = (dir == L"." ? std::wstring() : dir) + name;
        const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

std::filesystem::path PathFromUtf8(const std::string& path) {
    return std::filesystem::path(WideFromUtf8(path));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return Utf8FromWide(path.native());
}

// Through a temporary file beside the target, flushed, then swapped in with ReplaceFileW, which
// keeps the old file's attributes and security, or moved into place with write-through when
// there was no file yet. A new file gets the rights its folder hands down, a whole unit too:
// the user's own folders are closed to others already.
bool SaveReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   std::string& why) {
    const std::wstring target = Wide(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        why = "not a regular file";
        return false;
    }
    std::wstring temp;
    const HANDLE file = CreateTemporary(DirectoryOf(target), temp);
    if (file == INVALID_HANDLE_VALUE) {
        why = LastErrorText();
        return false;
    }
    bool ok = WriteAll(file, bytes) && FlushFileBuffers(file);
    DWORD error = ok ? 0 : GetLastError();
    CloseHandle(file);
    if (ok) {
        ok = exists && ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        // A new file, or one ReplaceFileW cannot take (another volume's link, say): a plain
        // move over it is still atomic on one volume.
        ok = ok || MoveFileExW(temp.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        error = ok ? 0 : GetLastError();
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
        why = SystemErrorText(static_cast<int>(error));
        return false;
    }
    return true;
}

FileCheck ReadFileStart(const std::string& path, std::size_t n, std::vector<std::uint8_t>& bytes) {
    const HANDLE file =
        CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? FileCheck::Missing
                   : FileCheck::Unreadable;
    }
    // A device or pipe given by mistake must not be read (and waited on) as a file.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return FileCheck::Unreadable;
    }
    bytes.resize(n);
    std::size_t got = 0;
    while (got < n) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - got, 1 << 30));
        DWORD read = 0;
        if (!ReadFile(file, bytes.data() + got, chunk, &read, nullptr) || read == 0) {
            break;
        }
        got += read;
    }
    CloseHandle(file);
    bytes.resize(got);
    return FileCheck::Ok;
}

bool MakePrivateFolder(const std::string& folder, std::string& why) {
    // The user's data folder is private to the user already; a new folder inherits that.
    std::error_code error;
    const std::filesystem::path path = PathFromUtf8(folder);
    std::filesystem::create_directories(path, error);
    if (error && !std::filesystem::is_directory(path)) {
        why = folder + ": " + error.message();
        return false;
    }
    if (!std::filesystem::is_directory(path, error)) {
        why = folder + ": not a folder";
        return false;
    }
    return true;
}

bool IsPrivateFolder(const std::string& path, std::string* why) {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    const char* problem = nullptr;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        problem = "no such folder";
    } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        problem = "a link";
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        problem = "not a folder";
    }
    if (problem != nullptr && why != nullptr) {
        *why = path + ": " + problem;
    }
    return problem == nullptr;
}

// No owner is asked: the user's data folder, where this is used, is closed to others by its
// rights. A link or junction is a reparse point and never counts.
bool IsOwnRegularFile(const std::string& path, std::uintmax_t* size) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    if (size != nullptr) {
        *size = (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    return true;
}

NewFile CreateNewFile(const std::string& path, std::string& why) {
    const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return NewFile::Created;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        return NewFile::Exists;
    }
    why = SystemErrorText(static_cast<int>(error));
    return NewFile::Failed;
}

bool AppendLines(const std::string& path, const std::vector<std::string>& lines, std::string& why) {
    // Append-only access: the system puts each write at the end of the file as it is then.
    const HANDLE file =
        CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        why = LastErrorText();
        return false;
    }
    bool ok = true;
    for (const std::string& line : lines) {
        DWORD written = 0;
        if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
            written != line.size()) {
            why = written == 0 ? LastErrorText() : "the line was written only in part";
            ok = false;
            break;
        }
    }
    CloseHandle(file);
    return ok;
}

std::string UserDataFolder() {
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path))) {
        folder = Utf8FromWide(path) + "\\Z9Tool";
    }
    CoTaskMemFree(path);
    return folder;
}

std::tm LocalTime(std::time_t when) {
    std::tm local{};
    localtime_s(&local, &when);
    return local;
}

std::string LocalZoneName(const std::tm& local) {
    // Not strftime's %Z: it gives the name in the ANSI code page ("Mitteleurop\xe4ische Zeit").
    TIME_ZONE_INFORMATION zone{};
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) {
        return "";
    }
    return Utf8FromWide(local.tm_isdst > 0 ? zone.DaylightName : zone.StandardName);
}

}  // namespace z9
