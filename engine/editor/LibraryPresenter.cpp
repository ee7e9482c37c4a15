/*
 * One process-wide slot holds the presenter; installing replaces whatever was there, installing
 * null empties it, and a request is forwarded on the spot or dropped when the slot is empty.
 */
#include "engine/editor/LibraryPresenter.hpp"

#include <utility>

namespace pemlark {
namespace {

std::shared_ptr<LibraryPresenter>& slot() {
    static std::shared_ptr<LibraryPresenter> presenter;
    return presenter;
}

}  // namespace

void LibraryPresenter::install(std::shared_ptr<LibraryPresenter> presenter) { slot() = std::move(presenter); }

const std::shared_ptr<LibraryPresenter>& LibraryPresenter::installed() { return slot(); }

void presentLibrary(AnimationEditor& editor, const LibraryPresentation& presentation) {
    if (const std::shared_ptr<LibraryPresenter>& presenter = slot()) presenter->presentLibrary(editor, presentation);
}

}  // namespace pemlark
