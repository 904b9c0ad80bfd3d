#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/link/discovery.h"
#include "core/link/registry_port_source.h"
#include "core/link/wide_text.h"

// The registry source against keys this test writes into a folder of its own under
// HKEY_CURRENT_USER, laid out like the machine's SYSTEM and HARDWARE keys.

namespace z9 {
namespace {

struct Value {
    std::string key;  // under the test's folder
    std::string name;
    DWORD type;
    std::string text;  // REG_SZ, REG_EXPAND_SZ
    DWORD number = 0;  // REG_DWORD
};

class RegistryFolder {
public:
    RegistryFolder() : base_("Software\\Z9ToolTest\\" + std::to_string(GetCurrentProcessId())) {}
    ~RegistryFolder() { RegDeleteTreeW(HKEY_CURRENT_USER, WideFromUtf8(base_).c_str()); }
    RegistryFolder(const RegistryFolder&) = delete;
    RegistryFolder& operator=(const RegistryFolder&) = delete;

    void Write(const Value& value) const {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, WideFromUtf8(base_ + "\\" + value.key).c_str(),
                                  0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::wstring name = WideFromUtf8(value.name);
        if (value.type == REG_DWORD) {
            RegSetValueExW(key, name.c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value.number), sizeof value.number);
        } else {
            const std::wstring text = WideFromUtf8(value.text);
            RegSetValueExW(key, name.c_str(), 0, value.type,
                           reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        }
        RegCloseKey(key);
    }
    RegistryPortSource Source() const {
        return RegistryPortSource(HKEY_CURRENT_USER, base_ + "\\SYSTEM", base_ + "\\HARDWARE");
    }

private:
    std::string base_;
};

const std::string Xp = "SYSTEM\\Services\\serlnkxp\\Enum";
const std::string Vista = "SYSTEM\\Services\\serlnkvista\\Enum";
const std::string SerialComm = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
std::string Parameters(const std::string& instance) {
    return "SYSTEM\\Enum\\" + instance + "\\Device Parameters";
}

TEST(RegistryPortSource, ReadsTheDriversKeysThenTheSystemsSerialPorts) {
    struct Case {
        const char* name;
        std::vector<Value> values;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"xp key: an instance without port name, then COM5",
         {{Xp, "Count", REG_DWORD, "", 2},
          {Xp, "0", REG_SZ, "USB\\VID_1&PID_2\\A"},
          {Xp, "1", REG_SZ, "USB\\VID_1&PID_2\\B"},
          {Parameters("USB\\VID_1&PID_2\\A"), "Other", REG_SZ, "x"},
          {Parameters("USB\\VID_1&PID_2\\B"), "PortName", REG_SZ, "COM5"}},
         {"\\\\.\\COM5"}},
        {"both keys: only the xp key is read",
         {{Xp, "Count", REG_DWORD, "", 1},
          {Xp, "0", REG_SZ, "A"},
          {Parameters("A"), "PortName", REG_SZ, "COM3"},
          {Vista, "Count", REG_DWORD, "", 1},
          {Vista, "0", REG_SZ, "B"},
          {Parameters("B"), "PortName", REG_SZ, "COM9"}},
         {"\\\\.\\COM3"}},
        {"vista key, port name as an expandable string",
         {{Vista, "Count", REG_DWORD, "", 1},
          {Vista, "0", REG_SZ, "B"},
          {Parameters("B"), "PortName", REG_EXPAND_SZ, "COM12"}},
         {"\\\\.\\COM12"}},
        {"unusable names and types are passed over",
         {{Xp, "Count", REG_DWORD, "", 3},
          {Xp, "0", REG_SZ, "A"},
          {Xp, "1", REG_SZ, "B"},
          {Xp, "2", REG_DWORD, "", 7},
          {Parameters("A"), "PortName", REG_SZ, "COMx"},
          {Parameters("B"), "PortName", REG_DWORD, "", 4}},
         {}},
        {"a driver key without ports hides the system's serial ports",
         {{Xp, "Count", REG_DWORD, "", 0}, {SerialComm, "\\Device\\Serial0", REG_SZ, "COM1"}},
         {}},
        {"no driver key: every serial port of the system, by number",
         {{SerialComm, "\\Device\\Serial1", REG_SZ, "COM10"},
          {SerialComm, "\\Device\\Serial0", REG_SZ, "COM1"},
          {SerialComm, "\\Device\\Other", REG_SZ, "COM2"}},
         {"\\\\.\\COM1", "\\\\.\\COM2", "\\\\.\\COM10"}},
        {"nothing at all", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryFolder folder;
        for (const Value& value : c.values) {
            folder.Write(value);
        }
        RegistryPortSource source = folder.Source();
        EXPECT_EQ(FindUnitPorts(source), c.expected);
    }
}

TEST(RegistryPortSource, ReadRegistryStringTakesPlainAndExpandableStringsOnly) {
    RegistryFolder folder;
    folder.Write({"K", "plain", REG_SZ, "COM4"});
    folder.Write({"K", "expand", REG_EXPAND_SZ, "%SystemRoot%"});
    folder.Write({"K", "number", REG_DWORD, "", 4});
    const std::string key =
        "Software\\Z9ToolTest\\" + std::to_string(GetCurrentProcessId()) + "\\K";
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "plain"), "COM4");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "expand"), "%SystemRoot%");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "number"), "");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, "missing"), "");
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key + "\\none", "plain"), "");
}

TEST(WindowsPortNames, NamesMapToComDevices) {
    struct Case {
        const char* name;
        const char* fromName;  // PortPathFromName
        const char* given;     // what an explicit --port NAME opens
    };
    static constexpr Case cases[] = {
        {"COM1", "\\\\.\\COM1", "\\\\.\\COM1"},
        {"com12", "\\\\.\\COM12", "\\\\.\\COM12"},
        {"\\\\.\\COM7", "\\\\.\\COM7", "\\\\.\\COM7"},
        {"COM0", "", ""},
        {"COMx", "", ""},
        {"", "", ""},
        {"C:\\unit.dev", "C:\\unit.dev", "C:\\unit.dev"},  // a path is used as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PortPathFromName(c.name), c.fromName);
        ExplicitPortSource source(c.name);
        EXPECT_EQ(FindUnitPort(source), c.given);
    }
    // A relative name is no device of its own; given explicitly, it is taken from here.
    EXPECT_EQ(PortPathFromName("unit.dev"), "");
    ExplicitPortSource relative("unit.dev");
    EXPECT_EQ(FindUnitPort(relative),
              Utf8FromWide((std::filesystem::current_path() / L"unit.dev").native()));
}

}  // namespace
}  // namespace z9
