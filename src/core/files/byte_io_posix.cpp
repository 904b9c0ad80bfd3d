#include "core/files/byte_io.h"

#include <unistd.h>

#include <cerrno>

namespace z9 {

bool WriteFully(int fd, const std::uint8_t* data, std::size_t n, off_t offset) {
    while (n > 0) {
        const ssize_t done = offset < 0 ? ::write(fd, data, n) : ::pwrite(fd, data, n, offset);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        data += done;
        n -= static_cast<std::size_t>(done);
        if (offset >= 0) {
            offset += done;
        }
    }
    return true;
}

bool PreadFully(int fd, std::uint8_t* data, std::size_t n, off_t offset) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t done = ::pread(fd, data + got, n - got, offset + static_cast<off_t>(got));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(done);
    }
    return true;
}

}  // namespace z9
