#pragma once
// A message in the desktop's notification area: org.freedesktop.Notifications on the session
// bus, with the program's name, a summary and a body. Sent on a thread of its own; the outcome
// reaches the completion on the main queue: an error without a session bus or without a
// notification service on it. Any thread.
#include "platform/foundation/Result.hpp"

#include <functional>
#include <string>

namespace pemlark::ui {

void postDesktopNotification(std::string summary, std::string body, std::function<void(Status)> completion = {});

}  // namespace pemlark::ui
