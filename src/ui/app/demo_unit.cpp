#include "ui/app/demo_unit.h"

#include <string>

#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"

#ifdef _WIN32
#include <atomic>
#else
#include <unistd.h>

#include "core/sim/pty_server.h"
#include "ui/app/single_instance.h"
#endif

namespace z9::qt {

#ifdef _WIN32

namespace {

// The simulated port with the unit's one "handle": while a connection holds it, another open
// finds the port busy, as a COM port is opened exclusively.
class DemoPort final : public sim::SimulatedPort {
public:
    DemoPort(sim::SimUnit& unit, std::atomic<bool>& held) : SimulatedPort(unit), held_(held) {}
    ~DemoPort() override { held_ = false; }
    DemoPort(const DemoPort&) = delete;
    DemoPort& operator=(const DemoPort&) = delete;
    DemoPort(DemoPort&&) = delete;
    DemoPort& operator=(DemoPort&&) = delete;

private:
    std::atomic<bool>& held_;
};

}  // namespace

struct DemoUnit::State {
    sim::SimUnit unit{sim::SampleImage()};
    std::atomic<bool> held{false};
    std::string path = "Demo";
};

DemoUnit::DemoUnit() : state_(std::make_unique<State>()) {}

DemoUnit::~DemoUnit() = default;

std::unique_ptr<DemoUnit> DemoUnit::Start(std::string*) {
    return std::unique_ptr<DemoUnit>(new DemoUnit());
}

PortSearch<Connection> DemoUnit::Connect(int) {
    PortSearch<Connection> search;
    if (state_->held.exchange(true)) {
        PortFailure busy;
        busy.path = state_->path;
        busy.openError = OpenError::Busy;
        search.failures.push_back(busy);
        return search;
    }
    auto port = std::make_unique<DemoPort>(state_->unit, state_->held);
    Connection connection;
    connection.identity = state_->unit.Identity();
    connection.ticks = &port->Ticks();
    connection.location = state_->path;
    connection.port = std::move(port);
    search.found = std::move(connection);
    return search;
}

#else

struct DemoUnit::State {
    sim::SimUnit unit{sim::SampleImage()};
    std::unique_ptr<sim::ServerThread> server;
    std::string path;
    std::string ownFolder;  // made for this run only; removed at the end
};

DemoUnit::DemoUnit() : state_(std::make_unique<State>()) {}

DemoUnit::~DemoUnit() {
    state_->server.reset();  // removes the link first
    if (!state_->ownFolder.empty()) {
        (void)::rmdir(state_->ownFolder.c_str());
    }
}

std::unique_ptr<DemoUnit> DemoUnit::Start(std::string* error) {
    std::unique_ptr<DemoUnit> demo(new DemoUnit());
    // The link goes where no other user can put a link of their own, or anything else, under
    // its name. When the user's private folder is spoiled, a folder of this run's own will do.
    std::string folder = UserPrivateFolder();
    if (folder.empty()) {
        folder = MakeUniquePrivateFolder("z9tool-demo-");
        if (folder.empty()) {
            if (error != nullptr) {
                *error = "cannot make a private folder for the port link";
            }
            return nullptr;
        }
        demo->state_->ownFolder = folder;
    }
    demo->state_->path = folder + "/z9tool-demo-" + std::to_string(::getpid()) + ".tty";
    sim::PtyOptions options;
    options.linkPath = demo->state_->path;
    demo->state_->server = std::make_unique<sim::ServerThread>(demo->state_->unit, options);
    if (!demo->state_->server->Started()) {
        if (error != nullptr) {
            *error = demo->state_->server->StartError();
        }
        return nullptr;
    }
    return demo;
}

PortSearch<Connection> DemoUnit::Connect(int tries) {
    return OpenSerialConnection(state_->path, tries);
}

#endif

const std::string& DemoUnit::PortPath() const {
    return state_->path;
}

}  // namespace z9::qt
