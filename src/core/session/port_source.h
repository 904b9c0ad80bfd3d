#pragma once

// The unit on a byte port as the session's job source: the protocol's commands on the open
// port, and the reconnect when the unit stops answering (the old port closed first, then the
// strategy the program hands in: a connection dialog, or a bounded wait).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/link/byte_port.h"
#include "core/link/discovery.h"
#include "core/link/protocol.h"
#include "core/link/ticks.h"
#include "core/session/job_source.h"

namespace z9 {

// Every device command gets this many tries before it counts as failed.
inline constexpr int DeviceTries = 2;

// An open port and the identity the unit answered with on it.
struct Connection {
    std::unique_ptr<BytePort> port;  // nullptr: not connected; every command then fails
    DeviceIdentity identity;
    // The clock for the protocol's time-outs; nullptr for SystemTicks(). May point into *port
    // (sim::SimulatedPort::Ticks()): it is kept exactly as long as the port.
    TickSource* ticks = nullptr;
    // The port's path or URL, for the user; empty for a port without a name.
    std::string location{};
};

// Called after a command failed DeviceTries times. The old port is already closed (a serial
// port is opened exclusively, so the old handle must go first). Returns a newly opened and
// identified connection, or nullopt when the user gave up waiting.
using ReconnectStrategy = std::function<std::optional<Connection>()>;

// Find, open and identify the unit (`tries` identify tries per port) on explicitPort, or by
// discovery when it is empty: every candidate in turn until a Z9 answers (see
// OpenIdentifiedPort); the failures name every port tried (see PortFailuresText). A caller that
// tries again anyway (the connection dialog) asks once per port, so a silent device holds it
// up for one identify time-out only.
PortSearch<Connection> OpenSerialConnection(const std::string& explicitPort,
                                            int tries = DeviceTries);

class PortJobSource final : public JobSource {
public:
    // connection may be empty (no port): the first command then fails and the session
    // reconnects, as at the desktop program's start.
    PortJobSource(Connection connection, ReconnectStrategy reconnect);

    bool IsConnected() const override { return connection_.port != nullptr; }
    const DeviceIdentity& Identity() const override { return connection_.identity; }
    // The port's path or URL; empty for a port without one (the in-process simulated unit).
    std::string Location() const override;
    // Without a port both fail with WriteFailed: nothing could be sent.
    LinkResult ReadPage(int page, std::uint8_t* data) override;
    LinkResult WriteByte(unsigned address, std::uint8_t value) override;
    // Closes the port, runs the strategy and keeps the new connection. The serial number
    // decides SameUnit/DifferentUnit (the first unit ever connected counts as the same); the
    // identity is updated either way.
    ReconnectResult Reconnect() override;

private:
    TickSource& Ticks();

    Connection connection_;
    ReconnectStrategy reconnect_;
    bool identityKnown_ = false;  // false until a unit has answered: any first unit is "same"
};

}  // namespace z9
