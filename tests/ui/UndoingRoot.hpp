#pragma once
// A window's root for the tests that drive a real window: Ctrl+Z (or Command+Z) runs `undo`.
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace pemlark::test {

class UndoingRoot final : public ui::ViewController {
public:
    std::function<void()> undo;
    std::vector<ui::KeyCommand> keyCommands() override {
        std::vector<ui::KeyCommand> commands;
        for (const uint32_t m : {ui::KEY_MODIFIER_COMMAND, ui::KEY_MODIFIER_CONTROL}) {
            ui::KeyCommand c;
            c.input = "z";
            c.modifierFlags = m;
            c.handler = [this] {
                if (undo) undo();
            };
            c.wantsPriorityOverSystemBehavior = true;
            commands.push_back(std::move(c));
        }
        return commands;
    }
};

}  // namespace pemlark::test
