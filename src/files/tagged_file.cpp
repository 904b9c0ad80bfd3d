#include "files/tagged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/byte_io.h"

namespace z9 {

namespace {

// Reads up to n bytes; fewer only at the end of the file.
std::size_t ReadFully(int fd, std::uint8_t* data, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t done = ::read(fd, data + got, n - got);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            break;
        }
        got += static_cast<std::size_t>(done);
    }
    return got;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::uint32_t TaggedSum(const std::uint8_t* data, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += data[i];
    }
    return sum;
}

bool WriteTaggedFile(const std::string& path, const std::uint8_t* data, std::size_t n,
                     std::int32_t tag) {
    std::vector<std::uint8_t> bytes(data, data + n);
    bytes.resize(n + TaggedTrailerSize);
    PutLe32(&bytes[n], static_cast<std::uint32_t>(tag));
    PutLe32(&bytes[n + 4], static_cast<std::uint32_t>(n));
    PutLe32(&bytes[n + 8], TaggedSum(data, n));

    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    // mkstemp creates 0600; a saved file should get the usual permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    ok = ok && WriteFully(fd, bytes.data(), bytes.size());
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here does not lose the data already written.
    const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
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
    // Non-blocking open and a regular-file check: a FIFO or device given by mistake must not hang.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileCheck::Missing : FileCheck::Unreadable;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return FileCheck::Unreadable;
    }
    // The data and its trailer; bytes after the trailer do not matter.
    std::vector<std::uint8_t> bytes(n + TaggedTrailerSize);
    const std::size_t got = ReadFully(fd, bytes.data(), bytes.size());
    ::close(fd);
    if (got < bytes.size()) {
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

std::string FileCheckText(FileCheck check, std::int32_t expectedTag) {
    const std::string kind = expectedTag == JobFileTag      ? "job file"
                             : expectedTag == BackupFileTag ? "backup file"
                                                            : "Z9 file";
    switch (check) {
        case FileCheck::Ok:
            return "ok";
        case FileCheck::Missing:
            return "file not found";
        case FileCheck::Unreadable:
            return "cannot be read (not a regular file, or no permission)";
        case FileCheck::TooShort:
            return "too short for a " + kind;
        case FileCheck::WrongTag:
            return "not a " + kind + " (wrong tag)";
        case FileCheck::WrongLength:
            return "wrong length for a " + kind;
        case FileCheck::BadSum:
            return "damaged (sum does not match)";
    }
    return "unknown";
}

bool TaggedTrailerMatches(const std::uint8_t* data, std::size_t n, const std::uint8_t* trailer,
                          std::int32_t tag) {
    return static_cast<std::int32_t>(GetLe32(trailer)) == tag &&
           static_cast<std::int32_t>(GetLe32(trailer + 4)) == static_cast<std::int32_t>(n) &&
           GetLe32(trailer + 8) == TaggedSum(data, n);
}

}  // namespace z9
