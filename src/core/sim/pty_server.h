#pragma once

// The simulated unit on a pseudo-terminal, so that the real tool can talk to it through its
// ordinary serial port code, and the unit's EEPROM kept in a file across runs.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/sim/sim_unit.h"

namespace z9::sim {

// The EEPROM image on disk, written through byte by byte. Either a backup file (4096 bytes and
// the tagged trailer with the backup tag, the same file the tool's backup writes) or a raw
// 4096-byte image.
class EepromFile {
public:
    enum class Format { Raw, Backup };

    EepromFile() = default;
    ~EepromFile();
    EepromFile(const EepromFile&) = delete;
    EepromFile& operator=(const EepromFile&) = delete;

    // Loads an existing file, which must be a valid backup file or exactly 4096 bytes, whatever
    // its name. A missing file is created holding `initial`: in the backup format when the name
    // ends in ".z9b" (any case), else raw. False with a one-line reason in *error otherwise.
    bool Open(const std::string& path, const Eeprom& initial, std::string* error);

    const Eeprom& Image() const { return image_; }
    Format FileFormat() const { return format_; }
    const std::string& Path() const { return path_; }

    // Writes one byte to the file at once (and, for a backup file, the trailer's new sum), so a
    // killed simulator loses nothing. False when the file could not be written.
    bool Store(std::uint16_t address, std::uint8_t value);

private:
    int fd_ = -1;
    std::string path_;
    Format format_ = Format::Raw;
    Eeprom image_{};
    std::uint32_t sum_ = 0;
};

struct PtyOptions {
    std::string linkPath;      // symbolic link to the pty's slave, for the client to open
    unsigned baud = 115200;    // paces both directions like an 8N2 line; 0: no pacing
    unsigned unplugAfter = 0;  // pull the cable after answering this many commands; 0: never
    unsigned replugMs = 1000;  // then come back on a new pty after this long
    std::optional<std::uint16_t> replugSerial;  // the unit that comes back, if not the same one
};

// Serves one SimUnit on a pseudo-terminal with a poll() loop on the master side. Between a
// client's close and the next open, nothing is sent and half-received requests are dropped, as
// with a unit whose port nobody holds open.
class PtyServer {
public:
    PtyServer(SimUnit& unit, PtyOptions options);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pty and the link. False with a one-line reason in *error.
    bool Start(std::string* error);
    // Serves until Stop(). False when the server failed (see Error()).
    bool Run();
    // One pass of the loop, waiting at most maxWaitMs. False once stopped or failed.
    bool Step(int maxWaitMs);
    // Async-signal-safe and thread-safe: makes Run() return soon.
    void Stop();
    // Removes the link (if it still points at our pty) and closes the pty. Also done on
    // destruction.
    void Close();

    const std::string& LinkPath() const { return options_.linkPath; }
    // The current pty's slave; empty while unplugged.
    const std::string& SlavePath() const { return slavePath_; }
    // False between an unplug and the replug.
    bool Plugged() const { return master_ >= 0; }
    // Number of ptys created so far: 1 after Start, one more per replug or replacement.
    unsigned Generation() const { return generation_; }
    const std::string& Error() const { return error_; }

private:
    struct TimedByte {
        std::int64_t dueNs;
        std::uint8_t value;
    };

    bool OpenPty();
    void ClosePty();
    bool ProbeClient();
    void HangUp();
    bool SlaveLockedOut();
    // Both false when the client has closed the slave.
    bool ReadInput(std::int64_t nowNs);
    void ScheduleOutput(std::int64_t nowNs);
    bool WriteDue(std::int64_t nowNs);
    void Unplug(std::int64_t nowNs);
    void WaitForStop(int timeoutMs);
    std::uint32_t UnitMs(std::int64_t ns) const;
    bool Fail(std::string message);

    SimUnit& unit_;
    PtyOptions options_;
    std::int64_t byteNs_ = 0;  // line time of one byte, 11 bit cells
    std::int64_t epochNs_ = 0;
    std::int64_t handOverNs_ = 0;  // the pty's least delay from the client's write to our read

    int master_ = -1;
    std::string slavePath_;
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    bool failed_ = false;
    std::string error_;
    std::atomic<unsigned> generation_{0};  // read by other threads

    bool clientPresent_ = false;         // a client has the slave open
    std::int64_t inputLineFreeNs_ = 0;   // when the last received byte finished arriving
    std::int64_t outputLineFreeNs_ = 0;  // when the last queued answer byte has gone out
    std::deque<TimedByte> output_;
    bool writeBlocked_ = false;
    std::int64_t answeredNs_ = 0;  // when the last answer byte went out, 0: not since a request

    bool unplugPending_ = false;
    bool unplugged_ = false;       // the one unplug has happened
    std::int64_t unplugAtNs_ = 0;  // 0: the answer is still going out
    std::int64_t replugAtNs_ = 0;
    std::int64_t nextLockoutCheckNs_ = 0;
};

}  // namespace z9::sim

namespace z9::sim {

// Where z9sim's link goes when none is named, so that no other user can have put a link of
// their own (to a unit of theirs) or anything else there first: $XDG_RUNTIME_DIR/z9sim when
// that folder is the user's alone, else z9sim in a new folder <temp>/z9sim-XXXXXX of mode
// 0700 ($TMPDIR, else /tmp), which goes again with this object once the link in it is gone.
class DefaultLinkPlace {
public:
    // An empty Path() and the reason in *error when no folder could be made.
    explicit DefaultLinkPlace(std::string* error = nullptr);
    ~DefaultLinkPlace();
    DefaultLinkPlace(const DefaultLinkPlace&) = delete;
    DefaultLinkPlace& operator=(const DefaultLinkPlace&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string madeFolder_;  // removed at the end; empty for the runtime folder
};

// A PtyServer running on its own thread, as tests and benchmarks keep a unit in-process.
// beforeRun, if given, runs on the server's thread first (for example to drop privileges).
class ServerThread {
public:
    ServerThread(SimUnit& unit, PtyOptions options, std::function<void()> beforeRun = {});
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    bool Started() const { return started_; }
    const std::string& StartError() const { return startError_; }
    PtyServer& operator*() { return server_; }
    PtyServer* operator->() { return &server_; }

private:
    PtyServer server_;
    bool started_ = false;
    std::string startError_;
    std::thread thread_;
};

}  // namespace z9::sim
