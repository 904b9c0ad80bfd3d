#include "core/session/port_source.h"

#include <utility>

#include <algorithm>
#include <optional>

#include "core/link/net_port.h"
#include "core/link/serial_port.h"

namespace z9 {

namespace {

// How long a network connect (and the RFC 2217 set-up) may take when nothing bounds it.
constexpr int NetConnectTimeoutMs = 3000;

// A unit behind a serial device server: connect (and set the line up), then identify, `tries`
// times. The identify exchange also measures the round trip the answer deadlines allow for.
PortSearch<Connection> OpenNetConnection(const std::string& url, int tries, const Deadline& limit) {
    PortSearch<Connection> result;
    PortFailure failure;
    failure.path = url;
    std::string why;
    const std::optional<NetAddress> address = ParseNetUrl(url, &why);
    NetPort port;
    if (address) {
        port = NetPort::Connect(*address, &why, WaitWithin(limit, NetConnectTimeoutMs));
    }
    if (!port.IsOpen()) {
        failure.openError = OpenError::Failed;
        failure.detail = why.substr(std::min(why.size(), url.size() + 2));  // without "url: "
        result.failures.push_back(failure);
        return result;
    }
    DeviceIdentity identity;
    LinkResult identified = LinkError::Timeout;
    for (int attempt = 0; attempt < tries && !identified; ++attempt) {
        if (attempt > 0 && limit.Expired()) {
            break;  // the wait is over: no second try
        }
        const std::uint32_t start = SystemTicks().Now();
        identified = Identify(port, identity, SystemTicks(), WaitWithin(limit, IdentifyTimeoutMs));
        // The answer's own line time is a few milliseconds; the rest is the network's.
        port.NoteRoundTrip(static_cast<int>(SystemTicks().Now() - start));
        if (identified.Error() == LinkError::WrongKind ||
            identified.Error() == LinkError::ReadFailed || port.Flooded()) {
            break;
        }
    }
    if (!identified) {
        failure.linkError = identified.Error();
        failure.detail = port.Trouble();  // a flooded line says so; the code would not
        result.failures.push_back(failure);
        return result;
    }
    result.found = Connection{std::make_unique<NetPort>(std::move(port)), identity, nullptr, url};
    return result;
}

}  // namespace

PortSearch<Connection> OpenSerialConnection(const std::string& explicitPort, int tries,
                                            const Deadline& limit) {
    if (IsNetUrl(explicitPort)) {
        return OpenNetConnection(explicitPort, tries, limit);
    }
    PortSearch<IdentifiedPort> search = OpenIdentifiedPort(explicitPort, tries, limit);
    PortSearch<Connection> result{std::nullopt, std::move(search.failures)};
    if (search.found) {
        std::string path = search.found->port.Path();
        result.found = Connection{std::make_unique<SerialPort>(std::move(search.found->port)),
                                  search.found->identity, nullptr, std::move(path)};
    }
    return result;
}

WaitBudget::WaitBudget(int totalMs, TickSource& ticks)
    : ticks_(ticks), totalMs_(std::max(0, totalMs)) {}

int WaitBudget::RemainingMs() const {
    long long spent = spentMs_;
    if (running_) {
        spent += static_cast<std::uint32_t>(ticks_.Now() - startMs_);
    }
    return static_cast<int>(std::max(0LL, totalMs_ - spent));
}

void WaitBudget::Spend(int ms) {
    if (!running_ && ms > 0) {
        spentMs_ = std::min(totalMs_, spentMs_ + ms);
    }
}

void WaitBudget::RunFromNow() {
    if (!running_) {
        running_ = true;
        startMs_ = ticks_.Now();
    }
}

WaitBoundPort::WaitBoundPort(std::unique_ptr<BytePort> inner, std::shared_ptr<WaitBudget> budget)
    : inner_(std::move(inner)), budget_(std::move(budget)), silentSinceMs_(budget_->Ticks().Now()) {
    // The protocol's idea of the line goes on from where the bare port left it (identify may
    // have ended on a retry).
    Line() = inner_->Line();
}

long WaitBoundPort::Write(const std::uint8_t* data, std::size_t count) {
    const long written = inner_->Write(data, count);
    // Its answer is yet to come; the exchange's own time-out runs from here too.
    silentSinceMs_ = budget_->Ticks().Now();
    return written;
}

long WaitBoundPort::Read(std::uint8_t* data, std::size_t count) {
    TickSource& ticks = budget_->Ticks();
    // One answer time-out, with a read's interval to spare: the exchange starts its last read
    // before its own time-out, and that read must not be cut.
    const int answerMs = ReplyTimeoutMs + ReadIntervalTimeoutMs + inner_->LatencyMs();
    if (static_cast<std::int32_t>(ticks.Now() - silentSinceMs_) >= answerMs && budget_->Spent()) {
        return -1;  // waited long enough: the line counts as lost
    }
    const long got = inner_->Read(data, count);
    if (got > 0) {
        silentSinceMs_ = ticks.Now();
    }
    return got;
}

Connection BoundByWait(Connection connection, std::shared_ptr<WaitBudget> budget) {
    if (connection.port != nullptr) {
        connection.port =
            std::make_unique<WaitBoundPort>(std::move(connection.port), std::move(budget));
    }
    return connection;
}

PortJobSource::PortJobSource(Connection connection, ReconnectStrategy reconnect)
    : connection_(std::move(connection)),
      reconnect_(std::move(reconnect)),
      identityKnown_(connection_.port != nullptr) {}

TickSource& PortJobSource::Ticks() const {
    return connection_.ticks != nullptr ? *connection_.ticks : SystemTicks();
}

std::string PortJobSource::Location() const {
    return connection_.location;
}

LinkResult PortJobSource::ReadPage(int page, std::uint8_t* data) {
    if (connection_.port == nullptr) {
        return LinkError::WriteFailed;
    }
    return z9::ReadPage(*connection_.port, static_cast<std::uint8_t>(page), data, Ticks());
}

LinkResult PortJobSource::WriteByte(unsigned address, std::uint8_t value) {
    if (connection_.port == nullptr) {
        return LinkError::WriteFailed;
    }
    return z9::WriteByte(*connection_.port, address, value, Ticks());
}

ReconnectResult PortJobSource::Reconnect() {
    // The old handle goes first: the serial port is opened exclusively, so a new open of the
    // same device would fail while we still hold it.
    connection_.port.reset();
    connection_.ticks = nullptr;
    std::optional<Connection> next;
    if (reconnect_) {
        next = reconnect_();
    }
    if (!next || next->port == nullptr) {
        return ReconnectResult::GaveUp;
    }
    const bool same = !identityKnown_ || next->identity.serial == connection_.identity.serial;
    connection_ = std::move(*next);
    identityKnown_ = true;
    return same ? ReconnectResult::SameUnit : ReconnectResult::DifferentUnit;
}

}  // namespace z9
