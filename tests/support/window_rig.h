#pragma once

// What the main window's tests share: letting queued work run, and a simulated unit plugged
// in as a connection attempt hands it over.

#include <QCoreApplication>
#include <memory>

#include "core/session/unit_session.h"
#include "core/sim/sim_unit.h"

namespace z9::test {

// Queued passes and repaints run.
inline void Settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

// `unit` behind an in-process port.
inline Connection Plug(sim::SimUnit& unit) {
    auto port = std::make_unique<sim::SimulatedPort>(unit);
    Connection connection;
    connection.identity = unit.Identity();
    connection.ticks = &port->Ticks();
    connection.port = std::move(port);
    return connection;
}

}  // namespace z9::test
