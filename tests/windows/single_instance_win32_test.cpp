#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/link/wide_text.h"
#include "ui/app/single_instance.h"

// The desktop program's Windows calls, which build and run here without Qt.

namespace z9 {
namespace {

TEST(SingleInstanceWin32, TheNamedMutexLetsOneHolderIn) {
    const std::string name = "Z9ToolTest-" + std::to_string(GetCurrentProcessId());
    EXPECT_TRUE(AcquireSingleInstance(name));
    EXPECT_FALSE(AcquireSingleInstance(name)) << "a second start must find the first";
    EXPECT_TRUE(AcquireSingleInstance(name + "-other"));
}

TEST(SingleInstanceWin32, FoldersAndBellAreTheUsersOwn) {
    std::string why;
    const std::string folder = UserPrivateFolder(&why);
    ASSERT_FALSE(folder.empty()) << why;
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(WideFromUtf8(folder))));

    const std::string a = MakeUniquePrivateFolder("z9test-");
    const std::string b = MakeUniquePrivateFolder("z9test-");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(RemoveDirectoryW(WideFromUtf8(a).c_str()));
    EXPECT_TRUE(RemoveDirectoryW(WideFromUtf8(b).c_str()));

    // A pipe name: no backslash, and the program's name in it.
    const std::string bell = InstanceBellPath("Z9ToolIsRunning");
    EXPECT_EQ(bell.find('\\'), std::string::npos) << bell;
    EXPECT_EQ(bell.rfind("Z9ToolIsRunning-", 0), 0u) << bell;
}

}  // namespace
}  // namespace z9
