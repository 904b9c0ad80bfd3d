#include <memory>
#include <string>
#include <vector>

#include "core/link/discovery.h"
#include "core/link/port_info.h"

// Windows keeps no sysfs: a port is described by its device path alone (the roots are unused).

namespace z9 {

PortDescription DescribePort(const std::string& name, const std::string&, const std::string&) {
    PortDescription description;
    const std::string path = PortPathFromName(name);
    description.path = path.empty() ? name : path;
    return description;
}

std::vector<PortDescription> DescribeUsbSerialPorts(const std::string&, const std::string&) {
    const std::unique_ptr<EnumerationSource> source = SystemPortSource();
    std::vector<PortDescription> ports;
    for (const std::string& path : FindUnitPorts(*source)) {
        ports.push_back(DescribePort(path, {}, {}));
    }
    return ports;
}

}  // namespace z9
