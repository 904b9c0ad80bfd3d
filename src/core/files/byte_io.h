#pragma once

// Little-endian fields and whole-buffer file I/O that retries short transfers and EINTR.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace z9 {

inline void PutLe32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline std::uint32_t GetLe32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

// All n bytes or false; offset -1 writes at the file position, otherwise at that offset.
bool WriteFully(int fd, const std::uint8_t* data, std::size_t n, off_t offset = -1);
// All n bytes from offset or false.
bool PreadFully(int fd, std::uint8_t* data, std::size_t n, off_t offset);

}  // namespace z9
