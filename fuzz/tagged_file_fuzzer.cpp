// The tagged-file reader on arbitrary file contents: both kinds of file (job and backup), checked
// and read from a real file, and the trailer test on the bytes themselves.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/tagged_file.h"
#include "core/session/cause_texts.h"

namespace {

// One scratch file per fuzzing process, rewritten for every input.
const std::string& ScratchPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string name =
            std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/z9_fuzz_tagged_XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
        std::atexit([] { ::unlink(ScratchPath().c_str()); });
        return name;
    }();
    return path;
}

void WriteScratch(const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(ScratchPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

struct Kind {
    std::int32_t tag;
    std::size_t length;
};
constexpr std::array<Kind, 2> Kinds = {{
    {z9::JobFileTag, z9::JobFileLength},
    {z9::BackupFileTag, z9::BackupFileLength},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteScratch(data, size);
    for (const Kind& kind : Kinds) {
        // Every pairing of tag and length, including the mismatched ones a caller could pass.
        for (const Kind& length : Kinds) {
            std::vector<std::uint8_t> checked;
            const z9::FileCheck check =
                z9::CheckTaggedFile(ScratchPath(), length.length, kind.tag, &checked);
            std::vector<std::uint8_t> buffer(length.length, 0xA5);
            const bool read =
                z9::ReadTaggedFile(ScratchPath(), buffer.data(), length.length, kind.tag);
            // The two readers must agree, and a good file hands out exactly its data bytes.
            if (read != (check == z9::FileCheck::Ok)) {
                std::abort();
            }
            if (read && (checked != buffer || checked.size() != length.length)) {
                std::abort();
            }
            (void)z9::FileCheckText(check, kind.tag);
        }
        if (size >= kind.length + z9::TaggedTrailerSize) {
            const bool matches =
                z9::TaggedTrailerMatches(data, kind.length, data + kind.length, kind.tag);
            std::vector<std::uint8_t> checked;
            const bool ok = z9::CheckTaggedFile(ScratchPath(), kind.length, kind.tag, &checked) ==
                            z9::FileCheck::Ok;
            if (matches != ok) {
                std::abort();
            }
        }
    }
    // The trailer test on whatever prefix is there: the data may be shorter than a file's.
    if (size >= z9::TaggedTrailerSize) {
        const std::size_t n = size - z9::TaggedTrailerSize;
        (void)z9::TaggedTrailerMatches(data, n, data + n, z9::JobFileTag);
        (void)z9::TaggedSum(data, size);
    }
    return 0;
}
