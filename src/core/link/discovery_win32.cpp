#include <windows.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/link/discovery.h"
#include "core/link/registry_port_source.h"
#include "core/link/wide_text.h"

// Where the unit's port is looked for on Windows: the COM port given, or the USB driver's
// registry keys.

namespace z9 {

namespace {

constexpr const char* DevicePrefix = "\\\\.\\";
// Names and strings of at most 4095 bytes, as the driver writes them.
constexpr DWORD ValueBufferBytes = 4096;

bool IsComName(std::string_view name) {
    return name.size() > 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(name[2])) == 'M';
}

HKEY OpenKey(HKEY root, const std::string& subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, WideFromUtf8(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return nullptr;
    }
    return key;
}

// A string value of an open key when its type is `type`.
std::optional<std::string> QueryString(HKEY key, const std::wstring& name, DWORD type) {
    std::wstring buffer(ValueBufferBytes / sizeof(wchar_t), L'\0');
    DWORD found = 0;
    // One byte short of the buffer, so the text always ends inside it.
    DWORD size = ValueBufferBytes - sizeof(wchar_t);
    if (RegQueryValueExW(key, name.c_str(), nullptr, &found, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS ||
        found != type) {
        return std::nullopt;
    }
    buffer.resize(size / sizeof(wchar_t));
    // Stored strings usually carry their terminator; some writers leave it off.
    const auto end = buffer.find(L'\0');
    if (end != std::wstring::npos) {
        buffer.resize(end);
    }
    return Utf8FromWide(buffer);
}

}  // namespace

std::string PortPathFromName(std::string_view name) {
    if (name.starts_with("\\\\")) {
        return std::string(name);
    }
    if (IsComName(name)) {
        const int number = PortNumber(name);
        return number > 0 ? DevicePrefix + std::string("COM") + std::to_string(number)
                          : std::string();
    }
    // Any other absolute path is the user's own choice of device.
    return std::filesystem::path(WideFromUtf8(name)).is_absolute() ? std::string(name)
                                                                   : std::string();
}

std::string ExplicitPortSource::PortName(const std::string& instance) {
    // "COM12" is a device (and needs the device prefix, which PortPathFromName adds); a relative
    // path is taken from the working folder.
    if (instance.empty() || IsComName(instance) || instance.starts_with("\\\\")) {
        return instance;
    }
    std::error_code error;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::path(WideFromUtf8(instance)), error);
    return error ? std::string() : Utf8FromWide(absolute.native());
}

std::string ReadRegistryString(HKEY root, const std::string& subkey, const std::string& name) {
    const HKEY key = OpenKey(root, subkey);
    if (key == nullptr) {
        return {};
    }
    const std::wstring wideName = WideFromUtf8(name);
    std::optional<std::string> value = QueryString(key, wideName, REG_SZ);
    if (!value) {
        value = QueryString(key, wideName, REG_EXPAND_SZ);
    }
    RegCloseKey(key);
    return value.value_or(std::string());
}

RegistryPortSource::RegistryPortSource(HKEY root, std::string controlSet, std::string hardware)
    : root_(root), controlSet_(std::move(controlSet)), hardware_(std::move(hardware)) {}

RegistryPortSource::~RegistryPortSource() {
    CloseList();
}

void RegistryPortSource::CloseList() {
    if (list_ != nullptr) {
        RegCloseKey(list_);
        list_ = nullptr;
    }
    serialComm_.reset();
}

bool RegistryPortSource::OpenList(int index) {
    CloseList();
    constexpr const char* Services[] = {"serlnkxp", "serlnkvista"};
    if (index == 0 || index == 1) {
        list_ = OpenKey(root_, controlSet_ + "\\Services\\" + Services[index] + "\\Enum");
        return list_ != nullptr;
    }
    if (index != 2) {
        return false;
    }
    const HKEY key = OpenKey(root_, hardware_ + "\\DEVICEMAP\\SERIALCOMM");
    if (key == nullptr) {
        return false;
    }
    // The value names are the drivers' device names; each value is a port name.
    std::vector<std::string> ports;
    for (DWORD i = 0;; ++i) {
        std::wstring name(256, L'\0');
        DWORD nameLength = static_cast<DWORD>(name.size());
        const LONG status =
            RegEnumValueW(key, i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            continue;
        }
        name.resize(nameLength);
        if (std::optional<std::string> port = QueryString(key, name, REG_SZ)) {
            ports.push_back(std::move(*port));
        }
    }
    RegCloseKey(key);
    // The same ports in the same order at every attempt, whatever order the drivers wrote them.
    std::sort(ports.begin(), ports.end(), [](const std::string& a, const std::string& b) {
        return std::make_pair(PortNumber(a), a) < std::make_pair(PortNumber(b), b);
    });
    serialComm_ = std::move(ports);
    return true;
}

std::optional<std::uint32_t> RegistryPortSource::Count() {
    if (serialComm_) {
        return static_cast<std::uint32_t>(serialComm_->size());
    }
    if (list_ == nullptr) {
        return std::nullopt;
    }
    DWORD count = 0;
    DWORD type = 0;
    DWORD size = sizeof count;
    if (RegQueryValueExW(list_, L"Count", nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(count);
}

std::optional<std::string> RegistryPortSource::Instance(std::uint32_t index) {
    if (serialComm_) {
        if (index >= serialComm_->size()) {
            return std::nullopt;
        }
        return (*serialComm_)[index];
    }
    if (list_ == nullptr) {
        return std::nullopt;
    }
    return QueryString(list_, std::to_wstring(index), REG_SZ);
}

std::string RegistryPortSource::PortName(const std::string& instance) {
    if (serialComm_) {
        return instance;
    }
    return ReadRegistryString(root_, controlSet_ + "\\Enum\\" + instance + "\\Device Parameters",
                              "PortName");
}

std::unique_ptr<EnumerationSource> SystemPortSource() {
    return std::make_unique<RegistryPortSource>();
}

}  // namespace z9
