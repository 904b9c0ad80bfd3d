#include "core/files/tagged_file.h"

#include <algorithm>
#include <vector>

#include "core/files/byte_io.h"
#include "core/files/file_system.h"

namespace z9 {

std::uint32_t TaggedSum(const std::uint8_t* data, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += data[i];
    }
    return sum;
}

std::vector<std::uint8_t> TaggedBytes(const std::uint8_t* data, std::size_t n, std::int32_t tag) {
    std::vector<std::uint8_t> bytes(data, data + n);
    bytes.resize(n + TaggedTrailerSize);
    PutLe32(&bytes[n], static_cast<std::uint32_t>(tag));
    PutLe32(&bytes[n + 4], static_cast<std::uint32_t>(n));
    PutLe32(&bytes[n + 8], TaggedSum(data, n));
    return bytes;
}

bool WriteTaggedFile(const std::string& path, const std::uint8_t* data, std::size_t n,
                     std::int32_t tag, std::string* why) {
    return WriteFileReplacing(path, TaggedBytes(data, n, tag), why);
}

bool WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes,
                        std::string* why) {
    std::string reason;
    if (!SaveReplacing(path, bytes, reason)) {
        if (why != nullptr) {
            *why = reason;
        }
        return false;
    }
    return true;
}

bool ReadTaggedFile(const std::string& path, std::uint8_t* buffer, std::size_t n,
                    std::int32_t tag) {
    std::vector<std::uint8_t> data;
    if (CheckTaggedFile(path, n, tag, &data) != FileCheck::Ok) {
        return false;
    }
    std::copy(data.begin(), data.end(), buffer);
    return true;
}

FileCheck CheckTaggedFile(const std::string& path, std::size_t n, std::int32_t tag,
                          std::vector<std::uint8_t>* data) {
    // The data and its trailer; bytes after the trailer do not matter.
    std::vector<std::uint8_t> bytes;
    const FileCheck read = ReadFileStart(path, n + TaggedTrailerSize, bytes);
    if (read != FileCheck::Ok) {
        return read;
    }
    return CheckTaggedBytes(bytes, n, tag, data);
}

FileCheck CheckTaggedBytes(const std::vector<std::uint8_t>& bytes, std::size_t n, std::int32_t tag,
                           std::vector<std::uint8_t>* data) {
    const std::size_t got = bytes.size();
    if (got < n + TaggedTrailerSize) {
        // A shorter file may be the other kind of tagged file: say so rather than "too short".
        if (got >= TaggedTrailerSize) {
            const auto other = static_cast<std::int32_t>(GetLe32(&bytes[got - TaggedTrailerSize]));
            if (other != tag && (other == JobFileTag || other == BackupFileTag)) {
                return FileCheck::WrongTag;
            }
        }
        return FileCheck::TooShort;
    }
    const std::uint8_t* trailer = bytes.data() + n;
    if (static_cast<std::int32_t>(GetLe32(trailer)) != tag) {
        return FileCheck::WrongTag;
    }
    if (static_cast<std::int32_t>(GetLe32(trailer + 4)) != static_cast<std::int32_t>(n)) {
        return FileCheck::WrongLength;
    }
    if (!TaggedTrailerMatches(bytes.data(), n, trailer, tag)) {
        return FileCheck::BadSum;
    }
    if (data != nullptr) {
        data->assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return FileCheck::Ok;
}

bool TaggedTrailerMatches(const std::uint8_t* data, std::size_t n, const std::uint8_t* trailer,
                          std::int32_t tag) {
    return static_cast<std::int32_t>(GetLe32(trailer)) == tag &&
           static_cast<std::int32_t>(GetLe32(trailer + 4)) == static_cast<std::int32_t>(n) &&
           GetLe32(trailer + 8) == TaggedSum(data, n);
}

}  // namespace z9
