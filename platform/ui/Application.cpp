/*
 * Keeps one application state for the whole process, active until setState replaces it.
 */
#include "platform/ui/Application.hpp"

namespace pemlark::ui {

namespace {
ApplicationState gState = ApplicationState::active;
}

ApplicationState Application::state() { return gState; }

void Application::setState(ApplicationState state) { gState = state; }

}  // namespace pemlark::ui
