# Writes a C++ source defining `std::span<const std::uint8_t> z9::resources::<NAME>()` with the
# bytes of INPUT. Run with: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
       bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include <cstddef>
#include <cstdint>
#include <span>

namespace z9::resources {

namespace {
// One extra byte so that an empty file still makes a valid array.
const std::uint8_t data[${size} + 1] = {
    ${bytes}0};
}  // namespace

std::span<const std::uint8_t> ${NAME}() { return {data, ${size}}; }

}  // namespace z9::resources
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
