#pragma once

// The unit on a byte port as the session's job source: the protocol's commands on the open
// port, and the reconnect when the unit stops answering (the old port closed first, then the
// strategy the program hands in: a connection dialog, or a bounded wait).

#include <cstdint>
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
// up for one identify time-out only. Under `limit` no identify or network connect waits longer
// than what is left of it (see WaitWithin), and a port is asked again only while some is left.
PortSearch<Connection> OpenSerialConnection(const std::string& explicitPort,
                                            int tries = DeviceTries,
                                            const Deadline& limit = Deadline(-1));

// How long one command may wait, in all, for a unit that does not answer (z9ctl's --wait). The
// connection attempts before anything went wrong spend it by their duration (Spend); from the
// first command the unit fails on, every moment until the command ends counts (RunFromNow), the
// retries, the line's resynchronisation and the reconnects alike, so that a unit that answers
// identify but nothing else cannot keep the reconnects going. A working unit spends nothing.
class WaitBudget {
public:
    explicit WaitBudget(int totalMs, TickSource& ticks = SystemTicks());

    int TotalMs() const { return totalMs_; }
    // What is left; 0 once it is spent.
    int RemainingMs() const;
    bool Spent() const { return RemainingMs() == 0; }
    // Counts `ms` of waiting; ignored once the clock runs, which counts every moment anyway.
    void Spend(int ms);
    // From now on every moment counts, until the command ends. Later calls change nothing.
    void RunFromNow();
    // What is left, as the deadline of the next wait (an expired one once spent).
    Deadline Limit() const { return Deadline(RemainingMs(), ticks_); }
    TickSource& Ticks() const { return ticks_; }

private:
    TickSource& ticks_;
    int totalMs_;
    int spentMs_ = 0;  // before the clock ran
    bool running_ = false;
    std::uint32_t startMs_ = 0;  // when it started to run
};

// The unit's open port under a WaitBudget. Once the budget is spent, a read on a line that has
// been silent (no byte since the last request or the last byte that came) for one answer
// time-out fails at once, as on a lost line: no longer wait for an answer, such as the identify
// that brings the line back in step (up to 6 s), outlasts the budget. An exchange stops reading
// at its own answer time-out before that, so a unit that answers is never cut short and every
// failure keeps the protocol's own cause.
class WaitBoundPort final : public BytePort {
public:
    WaitBoundPort(std::unique_ptr<BytePort> inner, std::shared_ptr<WaitBudget> budget);

    long Write(const std::uint8_t* data, std::size_t count) override;
    long Read(std::uint8_t* data, std::size_t count) override;
    void DiscardInput() override { inner_->DiscardInput(); }
    int LatencyMs() const override { return inner_->LatencyMs(); }

private:
    std::unique_ptr<BytePort> inner_;
    std::shared_ptr<WaitBudget> budget_;
    std::uint32_t silentSinceMs_;
};

// The connection with its port under the budget (see WaitBoundPort); an empty one as it is.
Connection BoundByWait(Connection connection, std::shared_ptr<WaitBudget> budget);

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
    TickSource& Ticks() const;

    Connection connection_;
    ReconnectStrategy reconnect_;
    bool identityKnown_ = false;  // false until a unit has answered: any first unit is "same"
};

}  // namespace z9
