#pragma once
// Where an inserted cell comes from and where a deleted one goes: the update animations of a
// collection view. Move-to-previous (the default) slides a cell out from under the item before
// it; the fade takes another animation's positions, or the item's own, at alpha 0.
#include "engine/toolkit/collection/CollectionLayoutState.hpp"

#include <memory>

namespace pemlark {

class CollectionViewProAnimation {
public:
    virtual ~CollectionViewProAnimation() = default;
    [[nodiscard]] virtual LayoutAttribs initialAttributesFor(const InsertionUpdate& insertion,
                                                             const LayoutState& oldLayoutState,
                                                             const LayoutState& newLayoutState) const = 0;
    [[nodiscard]] virtual LayoutAttribs finalAttributesFor(const DeletionUpdate& deletion,
                                                           const LayoutState& oldLayoutState,
                                                           const LayoutState& newLayoutState) const = 0;
    // A copy of the same kind and settings.
    [[nodiscard]] virtual std::unique_ptr<CollectionViewProAnimation> copy() const = 0;
};

class CollectionMoveToPreviousAnimation final : public CollectionViewProAnimation {
public:
    [[nodiscard]] LayoutAttribs initialAttributesFor(const InsertionUpdate& insertion, const LayoutState& oldLayoutState,
                                                     const LayoutState& newLayoutState) const override;
    [[nodiscard]] LayoutAttribs finalAttributesFor(const DeletionUpdate& deletion, const LayoutState& oldLayoutState,
                                                   const LayoutState& newLayoutState) const override;
    [[nodiscard]] std::unique_ptr<CollectionViewProAnimation> copy() const override;
};

class CollectionFadeAnimation final : public CollectionViewProAnimation {
public:
    explicit CollectionFadeAnimation(std::unique_ptr<CollectionViewProAnimation> source = nullptr)
        : source(std::move(source)) {}
    // The animation whose positions the fade reuses; none: the item's own frames.
    std::unique_ptr<CollectionViewProAnimation> source;

    [[nodiscard]] LayoutAttribs initialAttributesFor(const InsertionUpdate& insertion, const LayoutState& oldLayoutState,
                                                     const LayoutState& newLayoutState) const override;
    [[nodiscard]] LayoutAttribs finalAttributesFor(const DeletionUpdate& deletion, const LayoutState& oldLayoutState,
                                                   const LayoutState& newLayoutState) const override;
    [[nodiscard]] std::unique_ptr<CollectionViewProAnimation> copy() const override;
};

}  // namespace pemlark
