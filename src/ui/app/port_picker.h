#pragma once

// The port the desktop program connects on: searched for automatically (the default), one of
// the candidate ports, one used before, or a device path or network address typed in. The
// connection dialog shows it as a picker; the choice and the ports that answered are kept in
// the recent-ports file for the next start.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/files/recent_ports.h"
#include "core/link/port_info.h"
#include "ui/app/connection_dialog.h"

class QComboBox;
class QLineEdit;

namespace z9::qt {

class PortChoice : public std::enable_shared_from_this<PortChoice> {
public:
    // `file`: the recent-ports file (none: nothing is kept). `given`: the port of --port or
    // Z9_PORT, which wins over the remembered choice for this run.
    PortChoice(std::string file, const std::string& given);

    // The port the next attempt uses; empty: search automatically. Safe on any thread.
    std::string Port() const;
    // Chosen in the dialog: used from the next attempt on and kept for the next start.
    void Choose(const std::string& port);
    // A unit answered on `location` (a port's path or URL).
    void NoteConnected(const std::string& location, std::uint16_t serial);
    const PortSettings& Settings() const { return settings_; }
    // The attempt of the connection dialog: OpenSerialConnection on Port() as it is then (the
    // choice must be held by a shared_ptr).
    ConnectAttempt Attempt();

    // The candidate ports as the system lists them; tests replace it.
    std::function<std::vector<PortDescription>()> candidates;

private:
    void Save();

    std::string file_;
    PortSettings settings_;
    mutable std::mutex mutex_;
    std::string port_;  // under mutex_: read by the attempts' worker thread
};

// The choice the connection dialogs of this process offer; none (the default, and the demo):
// the dialog shows no picker.
void SetPortChoice(std::shared_ptr<PortChoice> choice);
std::shared_ptr<PortChoice> CurrentPortChoice();

// A port's path as people name it: on Windows without the device prefix ("COM3").
QString ShownPortName(const std::string& path);
// "/dev/ttyUSB0  FTDI FT232R USB UART (0403:6001, serial A50285BI)": what a candidate is.
QString PortLabel(const PortDescription& port);

// The picker: the choices in a list, and a field for another port or address, checked with
// the core's own port-name rules. Tells `changed` when the choice changed.
class PortPicker : public QWidget {
    Q_OBJECT

public:
    PortPicker(std::shared_ptr<PortChoice> choice, QWidget* parent);

    QComboBox* List() { return list_; }
    QLineEdit* Entry() { return entry_; }
    // The list again, from the candidates now (not while it is open), keeping the selection.
    void Refresh();

signals:
    void changed();
    // A typed port that is none, with the reason (empty: the entry is fine again).
    void refused(const QString& why);

private:
    void Picked(int index);
    void Typed();

    std::shared_ptr<PortChoice> choice_;
    QComboBox* list_;
    QLineEdit* entry_;
    std::vector<std::string> shownPaths_;  // the candidates the list was made from
    bool filling_ = false;
};

}  // namespace z9::qt
