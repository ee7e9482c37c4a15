#pragma once
// What the operating system says of the machine. Any thread.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark::system {

// The machine field of uname (the hardware name, "x86_64"), as the kernel gives it.
[[nodiscard]] std::string unameMachine();
// The kernel's release (uname -r, "6.1.0-18-amd64"); empty when uname fails.
[[nodiscard]] std::string kernelRelease();
// PRETTY_NAME of os-release (/etc/os-release, else /usr/lib/os-release; the root is for tests),
// its quotes and escapes undone; "Linux" when neither file names one.
[[nodiscard]] std::string operatingSystemName(std::string_view root = "/");

}  // namespace pemlark::system
