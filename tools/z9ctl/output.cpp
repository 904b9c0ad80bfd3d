// z9ctl's messages and progress line. Results go to stdout; everything else to stderr, where a
// progress line may be standing: it is cleared before any other line is written.
//
// Messages name files, ports and values as the user or a file gave them, and a name may hold
// ESC, BEL or other controls that a terminal would act on: every message line is escaped as
// job texts are (EscapeControls), here, so no caller can forget it.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli.h"
#include "core/files/file_system.h"
#include "core/panel/text_panel.h"

namespace z9::ctl {

namespace {

Verbosity verbosity = Verbosity::Normal;
Progress* drawnProgress = nullptr;  // the progress line now on the terminal, if any

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Line(const std::string& text) {
    if (drawnProgress != nullptr) {
        drawnProgress->Finish();
    }
    std::fprintf(stderr, "z9ctl: %s\n", EscapeControls(text, true).c_str());
}

}  // namespace

void SetVerbosity(Verbosity value) {
    verbosity = value;
}

Verbosity CurrentVerbosity() {
    return verbosity;
}

namespace {
Language messageLanguage = Language::English;
}  // namespace

void SetMessageLanguage(Language language) {
    messageLanguage = language;
}

Language MessageLanguage() {
    return messageLanguage;
}

void Error(const std::string& text) {
    Line(text);
}

void Note(const std::string& text) {
    if (verbosity != Verbosity::Quiet) {
        Line(text);
    }
}

void Detail(const std::string& text) {
    if (verbosity == Verbosity::Verbose) {
        Line(text);
    }
}

void Done(const std::string& text) {
    if (verbosity != Verbosity::Quiet) {
        std::printf("%s\n", EscapeControls(text, true).c_str());
    }
}

Progress::Progress(const char* what, int total)
    : what_(what),
      total_(total),
      startMs_(NowMs()),
      shown_(isatty(STDERR_FILENO) == 1 && verbosity != Verbosity::Quiet) {}

Progress::~Progress() {
    Finish();
}

void Progress::Update(int done) {
    if (!shown_) {
        return;
    }
    const double seconds = static_cast<double>(NowMs() - startMs_) / 1000.0;
    const double rate = seconds > 0 ? done / seconds : 0;
    const double left = rate > 0 ? (total_ - done) / rate : 0;
    constexpr int Width = 30;
    const int filled = total_ > 0 ? done * Width / total_ : Width;
    std::fprintf(stderr, "\r%s [%s%s] %d/%d  %.0f B/s  %.0fs left ", what_,
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(Width - filled), '.').c_str(), done, total_,
                 rate, left);
    std::fflush(stderr);
    drawn_ = true;
    drawnProgress = this;
}

void Progress::Finish() {
    if (drawn_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        drawn_ = false;
    }
    if (drawnProgress == this) {
        drawnProgress = nullptr;
    }
}

namespace {

// Everything on fd up to `limit` bytes (one more than any Z9 file, so a longer input is seen
// as such); false with errno on a read error.
bool ReadAll(int fd, std::vector<std::uint8_t>& bytes, std::size_t limit) {
    bytes.clear();
    std::uint8_t chunk[4096];
    while (bytes.size() < limit) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return true;
}

constexpr std::size_t InputLimit = 64 * 1024;

}  // namespace

bool IsStdio(const std::string& path) {
    return path == "-";
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    return !IsStdio(path) && std::filesystem::exists(path, ignored);
}

bool WriteOutput(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (!IsStdio(path)) {
        std::string why;
        if (!WriteFileReplacing(path, bytes, &why)) {
            Error("cannot write " + path + ": " + why);
            return false;
        }
        return true;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
        std::fflush(stdout) != 0) {
        Error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return false;
    }
    return true;
}

FileCheck ReadTagged(const std::string& path, std::size_t n, std::int32_t tag,
                     std::vector<std::uint8_t>* data) {
    if (!IsStdio(path)) {
        return CheckTaggedFile(path, n, tag, data);
    }
    // Read once and keep it: a pipe cannot be read a second time for the other kind.
    static std::vector<std::uint8_t> input;
    static bool read = false;
    if (!read) {
        read = true;
        if (!ReadAll(STDIN_FILENO, input, InputLimit)) {
            input.clear();
            return FileCheck::Unreadable;
        }
    }
    return CheckTaggedBytes(input, n, tag, data);
}

bool ReadRaw(const std::string& path, std::size_t n, std::vector<std::uint8_t>& data) {
    const std::string name = IsStdio(path) ? "standard input" : path;
    if (!IsStdio(path)) {
        // The core's reading of a regular file, as for tagged files: no FIFO may hang.
        const FileCheck check = ReadFileStart(path, n + 1, data);
        if (check != FileCheck::Ok) {
            Error(path + ": " +
                  (check == FileCheck::Missing ? "file not found"
                                               : "not a regular file or not readable"));
            return false;
        }
    } else if (!ReadAll(STDIN_FILENO, data, n + 1)) {
        Error(name + ": " + std::strerror(errno));
        return false;
    }
    if (data.size() != n) {
        Error(name + ": not a plain " + std::to_string(n) + "-byte image (" +
              (data.size() > n ? "longer" : std::to_string(data.size()) + " bytes") + ")");
        return false;
    }
    return true;
}

}  // namespace z9::ctl
