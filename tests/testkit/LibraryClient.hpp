#pragma once
// A client of the library screen whose answers a test or benchmark sets: the item type it picks
// (projects unless told), whether the library may be edited, the editor it names, and the picks
// it heard.
#include "engine/ui/library/LibraryViewController.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::test {

class LibraryClient : public LibraryViewControllerDelegate {
public:
    std::optional<std::string> title = "Projects";
    std::optional<int64_t> type = LibraryItemType::project;
    bool editing = true;
    std::shared_ptr<AnimationEditor> editor;
    std::vector<LibraryResourceHandle> picks;

    std::optional<std::string> getTitle(LibraryViewController&) override { return title; }
    std::shared_ptr<AnimationEditor> getEditor(LibraryViewController&) override { return editor; }
    std::shared_ptr<ui::ViewController> getViewController() override { return nullptr; }
    bool allowsEditing(LibraryViewController&) override { return editing; }
    std::optional<int64_t> getResourceTypeForSelection(LibraryViewController&) override { return type; }
    void exportItems(LibraryViewController&, const std::vector<LibraryResourceHandle>&, const std::vector<GUID>&) override {}
    void didSelect(LibraryViewController&, const LibraryResourceHandle& resource) override { picks.push_back(resource); }
    void libraryDidDisappear(LibraryViewController&) override {}
};

}  // namespace pemlark::test
