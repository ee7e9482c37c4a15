#pragma once
// A choice that a toolbar dropdown can show (the modes of the path, selection and transform tools,
// the scaling mode): its icon and its label, given by the free functions toolbarButtonIcon and
// toolbarButtonLabel declared beside the type, found by argument-dependent lookup.
#include <concepts>
#include <memory>
#include <string>

namespace pemlark {

namespace ui {
class Image;
}

template <class M>
concept ToolbarButtonRepresentable = std::copy_constructible<M> && requires(const M& mode) {
    { toolbarButtonIcon(mode) } -> std::convertible_to<std::shared_ptr<const ui::Image>>;
    { toolbarButtonLabel(mode) } -> std::convertible_to<std::string>;
};

}  // namespace pemlark
