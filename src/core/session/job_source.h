#pragma once

// Where the session's jobs live: the unit on its port today, an image of a unit's EEPROM (a
// backup file, or a new document from the factory defaults) next. The session reads pages and
// writes bytes through this and nothing else, so that every operation on the shown job, backup
// and restore works the same on either.

#include <cstdint>
#include <string>

#include "core/link/protocol.h"

namespace z9 {

// What getting a lost unit back found.
enum class ReconnectResult { SameUnit, DifferentUnit, GaveUp };

class JobSource {
public:
    virtual ~JobSource() = default;

    // False while there is nothing to talk to (no port open); every command then fails.
    virtual bool IsConnected() const = 0;
    // The unit the jobs belong to.
    virtual const DeviceIdentity& Identity() const = 0;
    // Where the jobs come from for the user (the port's path); empty when it has no name.
    virtual std::string Location() const = 0;

    // One read of page 0..EepromPages-1; data (PageSize bytes) is written only on success.
    virtual LinkResult ReadPage(int page, std::uint8_t* data) = 0;
    // One write of the byte at address 0..EepromSize-1.
    virtual LinkResult WriteByte(unsigned address, std::uint8_t value) = 0;

    // Called after commands failed their tries: gets the unit back, or another one, or gives
    // up. How (closing and reopening a port, asking the user to plug it in) is the source's.
    virtual ReconnectResult Reconnect() = 0;
};

}  // namespace z9
