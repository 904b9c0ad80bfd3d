#include "core/session/port_source.h"

#include <utility>

#include <algorithm>
#include <optional>

#include "core/link/net_port.h"
#include "core/link/serial_port.h"

namespace z9 {

namespace {

// A unit behind a serial device server: connect (and set the line up), then identify, `tries`
// times. The identify exchange also measures the round trip the answer deadlines allow for.
PortSearch<Connection> OpenNetConnection(const std::string& url, int tries) {
    PortSearch<Connection> result;
    PortFailure failure;
    failure.path = url;
    std::string why;
    const std::optional<NetAddress> address = ParseNetUrl(url, &why);
    NetPort port;
    if (address) {
        port = NetPort::Connect(*address, &why);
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
        const std::uint32_t start = SystemTicks().Now();
        identified = Identify(port, identity);
        // The answer's own line time is a few milliseconds; the rest is the network's.
        port.NoteRoundTrip(static_cast<int>(SystemTicks().Now() - start));
        if (identified.Error() == LinkError::WrongKind ||
            identified.Error() == LinkError::ReadFailed) {
            break;
        }
    }
    if (!identified) {
        failure.linkError = identified.Error();
        result.failures.push_back(failure);
        return result;
    }
    result.found = Connection{std::make_unique<NetPort>(std::move(port)), identity, nullptr, url};
    return result;
}

}  // namespace

PortSearch<Connection> OpenSerialConnection(const std::string& explicitPort, int tries) {
    if (IsNetUrl(explicitPort)) {
        return OpenNetConnection(explicitPort, tries);
    }
    PortSearch<IdentifiedPort> search = OpenIdentifiedPort(explicitPort, tries);
    PortSearch<Connection> result{std::nullopt, std::move(search.failures)};
    if (search.found) {
        std::string path = search.found->port.Path();
        result.found = Connection{std::make_unique<SerialPort>(std::move(search.found->port)),
                                  search.found->identity, nullptr, std::move(path)};
    }
    return result;
}

PortJobSource::PortJobSource(Connection connection, ReconnectStrategy reconnect)
    : connection_(std::move(connection)),
      reconnect_(std::move(reconnect)),
      identityKnown_(connection_.port != nullptr) {}

TickSource& PortJobSource::Ticks() {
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
