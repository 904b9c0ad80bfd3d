#pragma once

// The tagged data file shared by job files and backups: the payload, then a 12-byte trailer of
// tag, length and byte sum (all 32-bit little-endian). No header, no version, no padding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace z9 {

inline constexpr std::int32_t JobFileTag = -12311;
inline constexpr int JobFileLength = 256;
inline constexpr std::int32_t BackupFileTag = -12312;
inline constexpr int BackupFileLength = 4096;
inline constexpr std::size_t TaggedTrailerSize = 12;

// Unsigned 32-bit sum of the bytes, each taken as 0..255.
std::uint32_t TaggedSum(const std::uint8_t* data, std::size_t n);

// Writes data and trailer to a temporary file (".z9-XXXXXX.tmp") beside the file, flushes it
// to disk and renames it over the file, so a failed save never destroys the file that was there.
// A symlink is saved through: the file it names is replaced and the link stays. An existing
// file keeps its permission bits; a new one gets 0666 less the umask, or 0600 when it holds a
// whole unit (a backup: see SaveReplacing). Anything but a regular file (a folder, FIFO,
// device) is refused untouched. False on any error, with the reason in *why when given ("not a
// regular file", or the system's text for errno); the temporary file is removed again on every
// failure.
bool WriteTaggedFile(const std::string& path, const std::uint8_t* data, std::size_t n,
                     std::int32_t tag, std::string* why = nullptr);
// Any bytes saved the same safe way (a plain image without trailer).
bool WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes,
                        std::string* why = nullptr);
// The bytes of a tagged file: the n data bytes and their trailer (for a pipe instead of a file).
std::vector<std::uint8_t> TaggedBytes(const std::uint8_t* data, std::size_t n, std::int32_t tag);

// True when `trailer` (TaggedTrailerSize bytes) carries `tag`, the length n and the sum of the
// n bytes at `data`.
bool TaggedTrailerMatches(const std::uint8_t* data, std::size_t n, const std::uint8_t* trailer,
                          std::int32_t tag);

// True only when n data bytes and the whole trailer could be read and tag, length and sum match.
// Bytes after the trailer do not matter. On failure the buffer is left as it was.
bool ReadTaggedFile(const std::string& path, std::uint8_t* buffer, std::size_t n, std::int32_t tag);

// Why a tagged file cannot be used, so that a message can name the cause.
enum class FileCheck {
    Ok,
    Missing,      // no such file
    Unreadable,   // not a regular file, or no permission
    TooShort,     // fewer than n + 12 bytes
    WrongTag,     // another kind of tagged file (a backup offered as a job, or the reverse)
    WrongLength,  // the trailer's length is not n
    BadSum,       // damaged: the sum does not match the data
};

// Reads path as a tagged file of n data bytes and `tag`; on Ok, *data (if given) holds the n
// bytes. Bytes after the trailer do not matter, as for ReadTaggedFile.
FileCheck CheckTaggedFile(const std::string& path, std::size_t n, std::int32_t tag,
                          std::vector<std::uint8_t>* data = nullptr);
// The same checks on bytes already read (a pipe): `bytes` is everything there was, or at least
// the first n + 12 bytes.
FileCheck CheckTaggedBytes(const std::vector<std::uint8_t>& bytes, std::size_t n, std::int32_t tag,
                           std::vector<std::uint8_t>* data = nullptr);

}  // namespace z9
