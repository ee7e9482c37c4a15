#pragma once
// The bundle information the help screens show.
#include <optional>
#include <string>

namespace pemlark {
class Bundle;

// "CFBundleDisplayName" when it is a text, else "CFBundleName" when it is a text, else none.
[[nodiscard]] std::optional<std::string> displayName(const Bundle& bundle);
// "CFBundleShortVersionString" when it is a text, else none.
[[nodiscard]] std::optional<std::string> shortVersion(const Bundle& bundle);

}  // namespace pemlark
