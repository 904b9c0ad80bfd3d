#include "core/session/port_source.h"

#include <utility>

#include "core/link/serial_port.h"

namespace z9 {

PortSearch<Connection> OpenSerialConnection(const std::string& explicitPort, int tries) {
    PortSearch<IdentifiedPort> search = OpenIdentifiedPort(explicitPort, tries);
    PortSearch<Connection> result{std::nullopt, std::move(search.failures)};
    if (search.found) {
        result.found = Connection{std::make_unique<SerialPort>(std::move(search.found->port)),
                                  search.found->identity, nullptr};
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
    const auto* serial = dynamic_cast<const SerialPort*>(connection_.port.get());
    return serial != nullptr ? serial->Path() : std::string();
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
