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
// A new file that HoldsWholeUnit is made for the user only (POSIX: 0600), like an automatic
// backup, wherever it is saved: it is everything the unit holds. An existing file keeps its
// permissions.
bool SaveReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes,
                   std::string& why);

// True for the bytes of a backup: a backup file (the image and its trailer) or the plain
// 4096-byte image that --raw writes.
inline bool HoldsWholeUnit(const std::vector<std::uint8_t>& bytes) {
    constexpr auto Image = static_cast<std::size_t>(BackupFileLength);
    return bytes.size() == Image ||
           (bytes.size() == Image + TaggedTrailerSize &&
            TaggedTrailerMatches(bytes.data(), Image, bytes.data() + Image, BackupFileTag));
}

// The first n bytes of the regular file at path (fewer when it is shorter): Ok, Missing, or
// Unreadable for anything that is not a readable regular file. Never waits on a FIFO or device.
FileCheck ReadFileStart(const std::string& path, std::size_t n, std::vector<std::uint8_t>& bytes);

// Makes the folder and its parents, readable by the user only where the system allows saying so.
// The folder itself, when it was there already and is the user's, is closed to others (POSIX:
// group and other bits cleared); its parents are left as they are.
bool MakePrivateFolder(const std::string& folder, std::string& why);

// True when path itself (not a link to one) is a folder of the user's that nobody else may
// enter: on POSIX owned by the user, with no group or other bits and all of the owner's; on
// Windows any real folder, as rights are handed down. Else false, with "PATH: why" in *why.
bool IsPrivateFolder(const std::string& path, std::string* why = nullptr);

// True when path itself (a symbolic link is not followed) is a regular file that belongs to the
// user running the program, where the system has owners; its length in *size.
bool IsOwnRegularFile(const std::string& path, std::uintmax_t* size = nullptr);

enum class NewFile { Created, Exists, Failed };
// Creates an empty file that did not exist before, for the user only; never opens or follows
// anything already there.
NewFile CreateNewFile(const std::string& path, std::string& why);

// Appends each line with a write of its own to the file, created for the user only when missing
// (and made so when it is the user's and others may read it), so that lines of two programs
// appending at once never mix. A short write is never continued (a second write could land
// after another program's line): false at the first line that was not written whole, with the
// reason in why.
bool AppendLines(const std::string& path, const std::vector<std::string>& lines, std::string& why);

// The program's data folder ("Z9Tool") where the desktop's Qt puts it for the user: on POSIX
// $XDG_DATA_HOME/Z9Tool, else $HOME/.local/share/Z9Tool; on Windows the roaming application
// data folder's Z9Tool. Empty when the system names no such folder.
std::string UserDataFolder();

// The local time of `when`, safe on any thread.
std::tm LocalTime(std::time_t when);

// The name the system gives the local zone at `local` (standard or summer time), in UTF-8:
// "CET", "Mitteleuropäische Zeit". Empty when the system names none.
std::string LocalZoneName(const std::tm& local);

}  // namespace z9
