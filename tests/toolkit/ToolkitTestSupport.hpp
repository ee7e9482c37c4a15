#pragma once
// What the widget tests share: the look the program runs with and headless pictures
// (tests/testkit/ui/ProgramLook.hpp), and a titled page.
#include "platform/ui/window/ViewController.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace pemlark::test {

// A plain controller with a title, as a page of a navigation stack.
class TitledController : public ui::ViewController {
public:
    explicit TitledController(std::string name) { title = std::move(name); }
};

}  // namespace pemlark::test
