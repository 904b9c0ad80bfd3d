#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>

#include "core/link/wide_text.h"
#include "ui/app/single_instance.h"

// The single-instance rule on Windows: a named mutex of the user's session, which the system
// drops when the process ends; the doorbell is a named pipe of the user's name.

namespace z9 {

namespace {

std::string UserName() {
    wchar_t name[256] = {};
    DWORD size = 256;
    return GetUserNameW(name, &size) ? Utf8FromWide(name) : std::string("user");
}

std::string TempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    std::string folder = Utf8FromWide(std::wstring_view(buffer, length));
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

// The user's local application data: closed to other users by the system's own rights.
std::string UserPrivateFolder(std::string* why) {
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &path))) {
        folder = Utf8FromWide(path) + "\\Z9Tool";
    }
    CoTaskMemFree(path);
    if (folder.empty() || (!CreateDirectoryW(WideFromUtf8(folder).c_str(), nullptr) &&
                           GetLastError() != ERROR_ALREADY_EXISTS)) {
        if (why != nullptr) {
            *why = "no folder for the user's data";
        }
        return {};
    }
    return folder;
}

std::string MakeUniquePrivateFolder(const std::string& prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string folder =
            TempFolder() + "\\" + prefix + std::to_string(random() % 1000000000u);
        if (CreateDirectoryW(WideFromUtf8(folder).c_str(), nullptr)) {
            return folder;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return {};
        }
    }
    return {};
}

std::string InstanceLockPath(const std::string& name, std::string*) {
    return name;  // the mutex's name; no file
}

bool AcquireSingleInstance(const std::string& name) {
    // Not initially owned, never released: the handle is left open until the process ends.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, WideFromUtf8(name).c_str());
    if (mutex == nullptr) {
        return true;  // an error counts as "not running", so the program still starts
    }
    return GetLastError() != ERROR_ALREADY_EXISTS;
}

// A pipe name: one per user, so two users of one machine do not ring each other.
std::string InstanceBellPath(const std::string& name, std::string*) {
    return name + "-" + UserName();
}

}  // namespace z9
