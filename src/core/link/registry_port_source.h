#pragma once

// Windows: the unit's USB serial driver lists its device instances in the registry, under one
// of its two service names; each instance's parameters name its COM port. When neither service
// key exists (another driver, or none installed), the system's list of serial ports in
// HARDWARE\DEVICEMAP\SERIALCOMM stands in, and only an answer tells the unit's port apart.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/link/discovery.h"

namespace z9 {

// A string value of a key: a plain string, or an expandable one taken as it is (not expanded).
// Empty when the key or value is missing or of another type. Read with the key's own access only.
std::string ReadRegistryString(HKEY root, const std::string& subkey, const std::string& name);

class RegistryPortSource final : public EnumerationSource {
public:
    // The keys are looked up under root\controlSet and root\HARDWARE; tests point both at a
    // folder of their own under HKEY_CURRENT_USER.
    explicit RegistryPortSource(HKEY root = HKEY_LOCAL_MACHINE,
                                std::string controlSet = "SYSTEM\\CurrentControlSet",
                                std::string hardware = "HARDWARE");
    ~RegistryPortSource() override;
    RegistryPortSource(const RegistryPortSource&) = delete;
    RegistryPortSource& operator=(const RegistryPortSource&) = delete;

    // serlnkxp, serlnkvista, then the system's serial ports.
    int ListCount() const override { return 3; }
    bool OpenList(int index) override;
    std::optional<std::uint32_t> Count() override;
    std::optional<std::string> Instance(std::uint32_t index) override;
    std::string PortName(const std::string& instance) override;

private:
    void CloseList();

    HKEY root_;
    std::string controlSet_;
    std::string hardware_;
    HKEY list_ = nullptr;
    // The system's serial ports have no instances: their port names stand in for them.
    std::optional<std::vector<std::string>> serialComm_;
};

}  // namespace z9
