#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/link/discovery.h"

// Where the unit's port is looked for on POSIX systems: the path given, or the USB serial ports
// that sysfs lists.

namespace z9 {

namespace fs = std::filesystem;

std::string PortPathFromName(std::string_view name) {
    if (!name.empty() && name.front() == '/') {
        return std::string(name);
    }
    const int number = PortNumber(name);
    if (number <= 0) {
        return {};
    }
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::string ExplicitPortSource::PortName(const std::string& instance) {
    if (instance.empty() || instance.front() == '/') {
        return instance;
    }
    // A bare name is a device: a file of that name in the working folder (perhaps planted there)
    // must not stand in for it.
    if (instance.find('/') == std::string::npos) {
        return "/dev/" + instance;
    }
    std::error_code error;
    const fs::path absolute = fs::absolute(instance, error);
    return error ? std::string() : absolute.string();
}

namespace {

bool IsUsbSerialName(std::string_view name) {
    return name.starts_with("ttyUSB") || name.starts_with("ttyACM");
}

// An on-board UART can be named like a USB port by a stray udev rule; only a USB device in the
// device's ancestry makes it a candidate for the unit's adapter.
bool HasUsbAncestor(const fs::path& devicePath) {
    return std::any_of(devicePath.begin(), devicePath.end(),
                       [](const fs::path& part) { return part.native().starts_with("usb"); });
}

}  // namespace

SysfsPortSource::SysfsPortSource(std::string sysRoot, std::string devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

bool SysfsPortSource::OpenList(int index) {
    ports_.reset();
    if (index != 0) {
        return false;
    }
    const fs::path classDir = fs::path(sysRoot_) / "class" / "tty";
    std::error_code error;
    fs::directory_iterator entries(classDir, error);
    if (error) {
        return false;
    }

    std::vector<std::pair<std::string, std::string>> found;  // (device path, tty name)
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().native();
        if (!IsUsbSerialName(name)) {
            continue;
        }
        std::error_code linkError;
        const fs::path device = fs::canonical(classDir / name / "device", linkError);
        if (linkError || !HasUsbAncestor(device)) {
            continue;
        }
        found.emplace_back(device.native(), name);
    }
    if (error) {
        return false;  // the listing broke off half-way; better no answer than a partial one
    }

    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    names.reserve(found.size());
    for (auto& entry : found) {
        names.push_back(std::move(entry.second));
    }
    ports_ = std::move(names);
    return true;
}

std::optional<std::uint32_t> SysfsPortSource::Count() {
    if (!ports_) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(ports_->size());
}

std::optional<std::string> SysfsPortSource::Instance(std::uint32_t index) {
    if (!ports_ || index >= ports_->size()) {
        return std::nullopt;
    }
    return (*ports_)[index];
}

std::string SysfsPortSource::PortName(const std::string& instance) {
    return devRoot_ + "/" + instance;
}

std::unique_ptr<EnumerationSource> SystemPortSource() {
    return std::make_unique<SysfsPortSource>();
}

}  // namespace z9
