#pragma once
// What the operating system says of the machine and the process's environment. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace pemlark::system {

// The machine field of uname (the hardware name, "x86_64"), as the kernel gives it.
[[nodiscard]] std::string unameMachine();
// The variable's value; none when it is not set.
[[nodiscard]] std::optional<std::string> environmentValue(std::string_view name);

}  // namespace pemlark::system
