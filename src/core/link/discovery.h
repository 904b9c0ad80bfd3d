#pragma once

// Finding the unit's port. The selection rules work on an abstract source of enumeration lists
// (the driver's list of device instances, each naming its port), so they are tested with fakes.
// The sources are an explicit port, or the system's own list: on Linux the USB serial ports that
// sysfs lists, on Windows the USB driver's registry keys (discovery_posix.cpp,
// discovery_win32.cpp and registry_port_source.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/protocol.h"
#include "core/link/serial_port.h"
#include "core/link/ticks.h"

namespace z9 {

class EnumerationSource {
public:
    virtual ~EnumerationSource() = default;
    // Number of lists, tried in order; a later list is used only when no earlier one opens.
    virtual int ListCount() const = 0;
    // Opens list index for the reads below; false when it cannot be opened at all.
    virtual bool OpenList(int index) = 0;
    // Number of instances in the open list; nullopt when it cannot be read.
    virtual std::optional<std::uint32_t> Count() = 0;
    // Instance path number index; nullopt when that entry cannot be read.
    virtual std::optional<std::string> Instance(std::uint32_t index) = 0;
    // The port name the instance reports; empty when it has none.
    virtual std::string PortName(const std::string& instance) = 0;
};

// "COM7" -> 7: the name without its first three characters, read from its leading decimal
// digits. 0 (no port) for a short, empty, non-numeric or out-of-range rest.
int PortNumber(std::string_view name);

// The device path a port name stands for: a path ("/dev/ttyUSB0", "\\.\COM7") is used as it
// is; a numbered name ("COM7") maps to the n-th serial port: /dev/ttyS6 on POSIX, \\.\COM7 on
// Windows. Empty when the name is not usable.
std::string PortPathFromName(std::string_view name);

// The first instance, in list order, whose port name is usable; empty when there is none.
std::string FindUnitPort(EnumerationSource& source);
// Every instance with a usable port name, in list order, from the list FindUnitPort reads.
std::vector<std::string> FindUnitPorts(EnumerationSource& source);

// A single candidate given by the user.
class ExplicitPortSource final : public EnumerationSource {
public:
    explicit ExplicitPortSource(std::string path) : path_(std::move(path)) {}
    int ListCount() const override { return 1; }
    bool OpenList(int index) override { return index == 0; }
    std::optional<std::uint32_t> Count() override { return 1; }
    std::optional<std::string> Instance(std::uint32_t index) override;
    // An absolute path. A name without '/' such as "ttyUSB0" is a device in /dev, never a file
    // in the working folder; a relative path ("./sim/tty") is taken from the working folder. On
    // Windows "COM7" is the device \\.\COM7 and anything else is used as it is.
    std::string PortName(const std::string& instance) override;

private:
    std::string path_;
};

// POSIX: USB serial ports (ttyUSB*, ttyACM*) with a USB device behind them, ordered by the path
// of that device so that the same plug-in order always yields the same port. The roots are
// parameters so that tests can build a small fake tree.
class SysfsPortSource final : public EnumerationSource {
public:
    explicit SysfsPortSource(std::string sysRoot = "/sys", std::string devRoot = "/dev");
    int ListCount() const override { return 1; }
    bool OpenList(int index) override;
    std::optional<std::uint32_t> Count() override;
    std::optional<std::string> Instance(std::uint32_t index) override;
    std::string PortName(const std::string& instance) override;

private:
    std::string sysRoot_;
    std::string devRoot_;
    std::optional<std::vector<std::string>> ports_;  // tty names, in device order
};

// The system's list of candidate ports: SysfsPortSource on POSIX, RegistryPortSource on Windows.
std::unique_ptr<EnumerationSource> SystemPortSource();

// The port the user named: the --port option if given, else $Z9_PORT; empty for discovery.
std::string ExplicitPort(const std::string& option);

// A candidate port on which no Z9 was found, and why.
struct PortFailure {
    std::string path;
    OpenError openError = OpenError::None;  // it did not open
    LinkError linkError = LinkError::None;  // it opened (openError None), but no Z9 answered
    int kind = -1;        // WrongKind: the kind byte the device answered with; else -1
    int systemError = 0;  // it did not open: the errno of the call that failed, when one did
    // The cause in words where no code says it (a network port: "connection refused").
    std::string detail{};
};

// What a search for the unit found: `found` when a Z9 answered, and one failure per candidate
// port tried before (or instead), in order; no failure at all when there was no candidate.
template <typename Found>
struct PortSearch {
    std::optional<Found> found;
    std::vector<PortFailure> failures;
};

// The port a Z9 answered on, open, and what it answered.
struct IdentifiedPort {
    SerialPort port;
    DeviceIdentity identity;
};

// How long one wait for the unit (an identify, a network connect) may last under `limit`: the
// standard time, cut to what is left of the limit, but never below one answer time-out, since a
// unit that is there answers well within that. The standard time when the limit has none.
int WaitWithin(const Deadline& limit, int standardMs);

// Opens every candidate in turn and identifies what answers, up to `tries` times per port (a
// device that answers with another kind is not asked again), until a Z9 answers; the ports
// tried before are closed again. Under `limit` (on `ticks`) each identify waits at most what is
// left of it (WaitWithin), and a port is asked again only while some of it is left.
PortSearch<IdentifiedPort> OpenIdentifiedPort(EnumerationSource& source, int tries,
                                              TickSource& ticks = SystemTicks(),
                                              const Deadline& limit = Deadline(-1));
// With an explicit port (see ExplicitPort) it is the only candidate; else SystemPortSource.
PortSearch<IdentifiedPort> OpenIdentifiedPort(const std::string& explicitPort, int tries,
                                              const Deadline& limit = Deadline(-1));

// What a connection attempt found on the port it is about, for a short line to the user.
enum class PortFinding {
    NoPort,      // there was no candidate port at all
    NoAnswer,    // the port opened, but nothing answered identify
    NotZ9,       // a device answered with another kind
    BadAnswer,   // something answered, but garbled (checksum or tag)
    PortFailed,  // the port failed while in use (unplugged?)
    Busy,        // another program holds the port
    Denied,      // no permission to open it
    NotFound,    // the path does not exist
    NotSerial,   // the path is not a serial port
    OpenFailed,  // any other reason it did not open
};

struct AttemptFinding {
    PortFinding finding = PortFinding::NoPort;
    std::string path;  // the port it is about; empty for NoPort
    int kind = -1;     // NotZ9: the kind the device answered with, when known
    int portsTried = 0;
    std::string detail{};  // the port's own words for it, where no code says it (network)
    OpenError openError = OpenError::None;  // why it did not open, for the open findings
};

// The one port worth naming among those an attempt tried: the one that came closest to being
// the unit (something answered > held by someone else > opened but silent > did not open), the
// last of equals.
AttemptFinding SummariseAttempt(const std::vector<PortFailure>& failures);

}  // namespace z9
