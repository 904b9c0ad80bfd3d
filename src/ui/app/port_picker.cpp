/*
 * Keeps the port to connect on and lets the user change it. PortChoice holds the port in use
 * beside the stored settings and writes the settings out after a change; PortPicker fills its list
 * from the candidates and the recent ports, and passes a pick or a typed entry to Choose. The
 * mutex covers port_ alone, the member an attempt reads from its worker thread. Since an empty
 * port means automatic search, the same value serves as the data of the list's first entry.
 */
#include "ui/app/port_picker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/session/port_source.h"
#include "ui/app/messages.h"

namespace z9::qt {
namespace {

std::shared_ptr<PortChoice>& TheChoice() {
    static std::shared_ptr<PortChoice> choice;
    return choice;
}

}  // namespace

// A given port goes into port_ only, and settings_.chosen stays as read: with COM5 remembered and
// COM3 given, this run starts on COM3 while settings_.chosen is still COM5.
PortChoice::PortChoice(std::string file, const std::string& given)
    : candidates([] { return DescribeUsbSerialPorts(); }), file_(std::move(file)) {
    if (!file_.empty()) {
        settings_ = ReadPortSettings(file_);
    }
    port_ = given.empty() ? settings_.chosen : given;
}

std::string PortChoice::Port() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return port_;
}

void PortChoice::Choose(const std::string& port) {
    {
        // The lock ends before the file is written, so a worker asking for Port() does not wait
        // for the disk.
        const std::lock_guard<std::mutex> lock(mutex_);
        port_ = port;
    }
    settings_.chosen = port;
    Save();
}

void PortChoice::NoteConnected(const std::string& location, std::uint16_t serial) {
    if (location.empty()) {
        return;
    }
    // port_ is left alone: a unit found by automatic search does not turn the search into a fixed
    // port for this run.
    NoteConnection(settings_, location, serial, std::time(nullptr));
    Save();
}

ConnectAttempt PortChoice::Attempt() {
    // An attempt left running by a closed dialog keeps the choice it reads.
    return [self = shared_from_this()]() -> AttemptResult {
        return OpenSerialConnection(self->Port(), 1);
    };
}

void PortChoice::Save() {
    if (file_.empty()) {
        return;
    }
    std::string why;
    // A failed write costs only the memory for the next start; the choice still holds in this run.
    if (!WritePortSettings(file_, settings_, &why)) {
        std::fprintf(stderr, "z9tool: the port choice is not kept: %s\n", why.c_str());
    }
}

void SetPortChoice(std::shared_ptr<PortChoice> choice) {
    TheChoice() = std::move(choice);
}

std::shared_ptr<PortChoice> CurrentPortChoice() {
    return TheChoice();
}

QString ShownPortName(const std::string& path) {
    QString name = QString::fromStdString(path);
#ifdef _WIN32
    // "\\.\COM12" opens the port; people know it as "COM12".
    if (name.startsWith(QStringLiteral("\\\\.\\"))) {
        name.remove(0, 4);
    }
#endif
    return name;
}

QString PortLabel(const PortDescription& port) {
    QString label = ShownPortName(port.path);
    if (port.vendorId.empty()) {
        return label;
    }
    // The space goes in only between two names that are both there, so a lone product gets no
    // extra blank before it.
    const std::string name = port.manufacturer +
                             (port.manufacturer.empty() || port.product.empty() ? "" : " ") +
                             port.product;
    QString details = QString::fromStdString(port.vendorId + ":" + port.productId);
    if (!port.serial.empty()) {
        details += QStringLiteral(", ") + Format(TextPickerSerial, port.serial.c_str());
    }
    label += QStringLiteral("  ");
    if (!name.empty()) {
        label += QString::fromStdString(name) + ' ';
    }
    return label + '(' + details + ')';
}

PortPicker::PortPicker(std::shared_ptr<PortChoice> choice, QWidget* parent)
    : QWidget(parent), choice_(std::move(choice)) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* listLabel = new QLabel(Text(TextPickerPort), this);
    list_ = new QComboBox(this);
    list_->setObjectName(QStringLiteral("port"));
    // As wide as its longest entry: the dialog makes room for it.
    list_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    listLabel->setBuddy(list_);
    auto* entryLabel = new QLabel(Text(TextPickerOther), this);
    entry_ = new QLineEdit(this);
    entry_->setObjectName(QStringLiteral("portEntry"));
    // Every form it takes; the field has room for the two most used.
#ifdef _WIN32
    entry_->setPlaceholderText(
        Text(TextPickerEntryHint).replace(QStringLiteral("/dev/ttyS0"), QStringLiteral("COM3")));
    entry_->setToolTip(QStringLiteral("COM3, socket://HOST:PORT, rfc2217://HOST:PORT"));
#else
    entry_->setPlaceholderText(Text(TextPickerEntryHint));
    entry_->setToolTip(
        QStringLiteral("/dev/ttyUSB1, /dev/ttyS0, socket://HOST:PORT, rfc2217://HOST:PORT"));
#endif
    entryLabel->setBuddy(entry_);
    layout->addWidget(listLabel, 0, 0);
    layout->addWidget(list_, 0, 1);
    layout->addWidget(entryLabel, 1, 0);
    layout->addWidget(entry_, 1, 1);
    layout->setColumnStretch(1, 1);
    Refresh();
    connect(list_, &QComboBox::currentIndexChanged, this, &PortPicker::Picked);
    connect(entry_, &QLineEdit::returnPressed, this, &PortPicker::Typed);
}

void PortPicker::Refresh() {
    std::vector<PortDescription> ports = choice_->candidates();
    std::vector<std::string> paths;
    for (const PortDescription& port : ports) {
        paths.push_back(port.path);
    }
    // Rebuilding would disturb an open list under the user, and is needless while the candidates'
    // paths are the same. The count lets the first call through even with no candidates, when both
    // path lists are empty.
    if (list_->count() > 0 && (paths == shownPaths_ || list_->view()->isVisible())) {
        return;
    }
    shownPaths_ = paths;
    // Adding to an empty list makes the first entry current, which signals Picked; without the
    // flag it would take that as a choice of automatic search and overwrite the stored port.
    filling_ = true;
    list_->clear();
    list_->addItem(Text(TextPickerAutomatic), QString());
    const auto lastUnit = [this](const std::string& port) -> const RecentPort* {
        const auto& recent = choice_->Settings().recent;
        const auto found = std::find_if(recent.begin(), recent.end(), [&](const RecentPort& entry) {
            return entry.port == port;
        });
        return found == recent.end() ? nullptr : &*found;
    };
    const auto withUnit = [&](const QString& label, const std::string& port) {
        const RecentPort* last = lastUnit(port);
        return last == nullptr
                   ? label
                   : Format(TextPickerLastUnit, Utf8(label).constData(), unsigned{last->serial});
    };
    // What is plugged in now, then what answered before, newest first.
    for (const PortDescription& port : ports) {
        list_->addItem(withUnit(PortLabel(port), port.path), QString::fromStdString(port.path));
    }
    for (const RecentPort& entry : choice_->Settings().recent) {
        // A recent port that is plugged in now is listed already, with its last unit in the label,
        // so it is not added a second time.
        if (list_->findData(QString::fromStdString(entry.port)) < 0) {
            list_->addItem(withUnit(ShownPortName(entry.port), entry.port),
                           QString::fromStdString(entry.port));
        }
    }
    const QString current = QString::fromStdString(choice_->Port());
    if (list_->findData(current) < 0) {
        list_->addItem(current, current);  // typed, or given with --port
    }
    // The port is in the list by now, whether found or just added, so a rebuild keeps the
    // selection even when its device is unplugged.
    list_->setCurrentIndex(list_->findData(current));
    filling_ = false;
}

void PortPicker::Picked(int index) {
    if (filling_ || index < 0) {
        return;
    }
    const std::string port = list_->itemData(index).toString().toStdString();
    // Picking the port already in use saves nothing and emits nothing, unlike Typed.
    if (port != choice_->Port()) {
        choice_->Choose(port);
        emit changed();
    }
}

void PortPicker::Typed() {
    std::string why;
    const auto port = CheckPortName(entry_->text().toStdString(), &why);
    if (!port) {
        emit refused(Format(TextPickerNotAPort, why.c_str()));
        return;
    }
    emit refused(QString());
    // From here on the form CheckPortName returned counts, not the text as typed.
    const QString text = QString::fromStdString(*port);
    int index = list_->findData(text);
    if (index < 0) {
        filling_ = true;
        list_->addItem(text, text);
        filling_ = false;
        index = list_->count() - 1;
    }
    entry_->clear();
    // Picked would otherwise answer the new index with its own Choose and changed, and one typed
    // entry would be announced twice.
    filling_ = true;
    list_->setCurrentIndex(index);
    filling_ = false;
    if (*port != choice_->Port()) {
        choice_->Choose(*port);
    }
    emit changed();  // also when it was chosen already: the next attempt starts now
}

}  // namespace z9::qt
