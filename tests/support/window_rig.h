#pragma once

// What the main window's tests share: letting queued work run, and a simulated unit plugged
// in as a connection attempt hands it over.

#include <QCoreApplication>
#include <QString>
#include <memory>

#include "core/session/unit_session.h"
#include "core/sim/sim_unit.h"
#include "support/recording_asker.h"
#include "ui/app/main_frame.h"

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

// The main window whose connection attempts (counted in `attempts`) find `unit` while
// `available` says so; `asker` answers its questions, automatic backups go to `autoBackups`.
inline std::unique_ptr<qt::CMainFrame> FrameOn(sim::SimUnit& unit, int& attempts,
                                               const bool& available, RecordingAsker& asker,
                                               const QString& autoBackups) {
    auto frame = std::make_unique<qt::CMainFrame>(
        [&unit, &attempts, &available]() -> qt::AttemptResult {
            ++attempts;
            if (!available) {
                return std::nullopt;
            }
            return Plug(unit);
        },
        &asker);
    asker.owner = frame.get();
    frame->Bench().SetAutoBackupFolder(autoBackups);
    return frame;
}

}  // namespace z9::test
