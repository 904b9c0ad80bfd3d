#pragma once

// The file calls that differ between systems, behind one seam with a backend per system
// (file_system_posix.cpp, file_system_win32.cpp). Paths are UTF-8 everywhere in the program;
// the Windows backend hands them to the system's wide calls.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/tagged_file.h"

namespace z9 {

// A UTF-8 path as the standard library's path, and back.
std::filesystem::path PathFromUtf8(const std::string& path);
std::string Utf8FromPath(const std::filesystem::path& path);

// Writes bytes over the file path names through a temporary file beside it that is flushed to
// disk and then put in its place, so a failed save never destroys the file that was there. The
// details (links, permissions, how the swap is made) are each system's; see WriteTaggedFile.
bool SaveReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   std::string& why);

// The first n bytes of the regular file at path (fewer when it is shorter): Ok, Missing, or
// Unreadable for anything that is not a readable regular file. Never waits on a FIFO or device.
FileCheck ReadFileStart(const std::string& path, std::size_t n, std::vector<std::uint8_t>& bytes);

// Makes the folder and its parents, readable by the user only where the system allows saying so.
bool MakePrivateFolder(const std::string& folder, std::string& why);

enum class NewFile { Created, Exists, Failed };
// Creates an empty file that did not exist before, for the user only; never opens or follows
// anything already there.
NewFile CreateNewFile(const std::string& path, std::string& why);

// Appends each line with a write of its own to the file, created for the user only when missing,
// so that lines of two programs appending at once never mix. A short write is never continued
// (a second write could land after another program's line): false at the first line that was
// not written whole, with the reason in why.
bool AppendLines(const std::string& path, const std::vector<std::string>& lines, std::string& why);

// The program's data folder ("Z9Tool") where the desktop's Qt puts it for the user: on POSIX
// $XDG_DATA_HOME/Z9Tool, else $HOME/.local/share/Z9Tool; on Windows the roaming application
// data folder's Z9Tool. Empty when the system names no such folder.
std::string UserDataFolder();

// The local time of `when`, safe on any thread.
std::tm LocalTime(std::time_t when);

}  // namespace z9
