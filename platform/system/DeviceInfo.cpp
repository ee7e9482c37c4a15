#include "platform/system/DeviceInfo.hpp"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

namespace pemlark::system {

std::string unameMachine() {
    utsname info{};
    if (uname(&info) != 0) return {};
    return std::string(info.machine, sizeof info.machine);
}

std::optional<std::string> environmentValue(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace pemlark::system
