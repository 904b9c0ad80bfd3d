#include "ui/app/demo_unit.h"

#include <unistd.h>

#include <string>

#include "core/sim/pty_server.h"
#include "core/sim/sample_image.h"
#include "core/sim/sim_unit.h"
#include "ui/app/single_instance.h"

namespace z9::qt {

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

const std::string& DemoUnit::PortPath() const {
    return state_->path;
}

}  // namespace z9::qt
