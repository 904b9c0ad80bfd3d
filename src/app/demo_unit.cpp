/*
 * Serves a simulated unit on a pseudo-terminal whose link path PortPath gives, and hands out the
 * object only once its server has started.
 */
#include "app/demo_unit.h"

#include <unistd.h>

#include <cstdlib>

#include "pty_server.h"
#include "sample_image.h"
#include "sim_unit.h"

namespace z9::qt {

struct DemoUnit::State {
    sim::SimUnit unit{sim::SampleImage()};
    // Declared after the unit it serves, so it is destroyed first and the unit outlives it.
    std::unique_ptr<sim::ServerThread> server;
    std::string path;
};

DemoUnit::DemoUnit() : state_(std::make_unique<State>()) {}

DemoUnit::~DemoUnit() = default;

std::unique_ptr<DemoUnit> DemoUnit::Start(std::string* error) {
    std::unique_ptr<DemoUnit> demo(new DemoUnit());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime != nullptr && *runtime == '/' ? runtime : "/tmp";
    // The process id keeps the links of two running programs apart.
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
