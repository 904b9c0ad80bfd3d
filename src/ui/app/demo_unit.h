#pragma once

// The built-in simulated unit of `z9tool --demo`, with a working copy of the sample EEPROM. On
// POSIX systems it is the simulator engine on its own pseudo-terminal and thread, outside the
// program: the program finds it only through its port path, like a real one. Windows has no
// pseudo-terminals, so there the unit answers on an in-process port, one connection at a time,
// like a COM port.

#include <memory>
#include <string>

#include "core/session/port_source.h"

namespace z9::qt {

class DemoUnit {
public:
    // Starts the unit; nullptr with a one-line reason in *error when it cannot be made.
    static std::unique_ptr<DemoUnit> Start(std::string* error);
    ~DemoUnit();
    DemoUnit(const DemoUnit&) = delete;
    DemoUnit& operator=(const DemoUnit&) = delete;

    // Opens and identifies the unit (`tries` identify tries), as OpenSerialConnection does on
    // a port. Safe from any one thread at a time; the unit must outlive the connection.
    PortSearch<Connection> Connect(int tries);

    // The port the unit is found on: its path, or "Demo" for the in-process port.
    const std::string& PortPath() const;

private:
    DemoUnit();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace z9::qt
