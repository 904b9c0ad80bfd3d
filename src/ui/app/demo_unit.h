#pragma once

// The built-in simulated unit of `z9tool --demo`: the simulator engine on its own
// pseudo-terminal and thread, with a working copy of the sample EEPROM. It plays the unit
// outside the program: the program finds it only through its port path, like a real one.

#include <memory>
#include <string>

namespace z9::qt {

class DemoUnit {
public:
    // Starts the unit; nullptr with a one-line reason in *error when the pty cannot be made.
    static std::unique_ptr<DemoUnit> Start(std::string* error);
    ~DemoUnit();
    DemoUnit(const DemoUnit&) = delete;
    DemoUnit& operator=(const DemoUnit&) = delete;

    // The port to open.
    const std::string& PortPath() const;

private:
    DemoUnit();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace z9::qt
