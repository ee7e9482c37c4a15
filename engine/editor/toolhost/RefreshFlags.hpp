/*
 * Packs refresh reasons into one 64-bit integer, so that raising, merging and testing them are
 * single bitwise operations. Callers build a set from the named constants with operator| or set,
 * then ask about it in two ways: contains is satisfied by one shared bit, did needs every bit
 * asked for. The constants are declared inside the struct and given their values below it, so a
 * new flag needs an entry in both places and a bit number no other flag uses.
 */
#pragma once
// Why the editor must refresh: bits of a 64-bit set that commands, tools and panels raise through
// Editor::setNeedsRefresh and Editor::refresh hands to every receiver at once. Bits 14 to 19 and
// 38 to 63 have no name and are set only by `all`, so every named flag together is not `all`.
#include <cstdint>
#include <string>

namespace pemlark {

// A plain aggregate that starts empty. The tests differ on an empty argument: contains(empty) is
// false because no bit is shared, while did(empty) is true. With bits 0 and 2 set, asking for bits
// 2 and 3 gives true from contains and false from did.
struct RefreshFlags {
    uint64_t rawValue = 0;

    // n must lie in 0 to 63, since a wider or negative shift is undefined. The 1 is widened before
    // the shift because flags above bit 31 would not fit a 32-bit int. bit(5) gives 32.
    static constexpr RefreshFlags bit(int n) { return {uint64_t(1) << n}; }

    // Only declared here: the struct is still incomplete inside its own body, so constexpr members
    // of its own type cannot be initialised until after the closing brace.
    static const RefreshFlags changeFrame;
    static const RefreshFlags undoOrRedo;
    static const RefreshFlags modifyAnimation;
    static const RefreshFlags modifyLayerProperty;
    static const RefreshFlags changeUILayout;
    static const RefreshFlags addOrRemoveUndoableAction;
    static const RefreshFlags changeToolState;
    static const RefreshFlags changeTool;
    static const RefreshFlags changeSelection;
    static const RefreshFlags changeSelectionArea;
    static const RefreshFlags fontImported;
    static const RefreshFlags endContinuousInteraction;
    static const RefreshFlags changedPlaybackState;
    static const RefreshFlags changeDrawingGuideState;
    static const RefreshFlags changeAnimationLayer;
    static const RefreshFlags changeDrawingLayer;
    static const RefreshFlags changeEffect;
    static const RefreshFlags changeSecondarySelection;
    static const RefreshFlags changeProperty;
    static const RefreshFlags replaceLayer;
    static const RefreshFlags addLayer;
    static const RefreshFlags changedLayerLock;
    static const RefreshFlags changeTimelineLayout;
    static const RefreshFlags changeToolbarExpansion;
    static const RefreshFlags groupCollapseChanged;
    static const RefreshFlags onionSkinChanged;
    static const RefreshFlags changeTransformHierarchy;
    static const RefreshFlags changeTimelineZoom;
    static const RefreshFlags changedLayerVisibility;
    static const RefreshFlags changedSelectedBrush;
    static const RefreshFlags changedAutoShapeState;
    static const RefreshFlags changeKeyframingMode;
    static const RefreshFlags all;

    // Whether any bit of other is set here.
    [[nodiscard]] constexpr bool contains(RefreshFlags other) const { return (rawValue & other.rawValue) != 0; }
    [[nodiscard]] constexpr bool isEmpty() const { return rawValue == 0; }
    // Merges other in and never clears a bit; rawValue is written only when a bit is new. From
    // 0b101, set(0b001) writes nothing and set(0b010) gives 0b111.
    constexpr void set(RefreshFlags other) {
        if ((rawValue | other.rawValue) != rawValue) rawValue |= other.rawValue;
    }
    // Gives the same value as the constant all, unnamed bits included, which is what
    // needsRefreshAll tests for.
    constexpr void setAll() { rawValue = ~uint64_t(0); }
    constexpr void reset() { rawValue = 0; }
    // Whether every bit of other is set here (true for the empty set).
    [[nodiscard]] constexpr bool did(RefreshFlags other) const { return (rawValue & other.rawValue) == other.rawValue; }
    // Whether exactly the bits of other are set.
    [[nodiscard]] constexpr bool didOnly(RefreshFlags other) const { return rawValue == other.rawValue; }
    // The exact opposite of isEmpty; an unnamed bit counts as well.
    [[nodiscard]] constexpr bool needsRefresh() const { return rawValue != 0; }
    // All 64 bits, as after setAll().
    [[nodiscard]] constexpr bool needsRefreshAll() const { return rawValue == ~uint64_t(0); }
    // The numbers of the set bits from 0 upward, joined by ", "; empty for no bit.
    [[nodiscard]] std::string description() const {
        std::string out;
        for (int n = 0; n < 64; ++n) {
            // The shift binds tighter than &, so this tests bit n alone. Bits 0 and 21 together
            // come out as "0, 21".
            if (!(rawValue >> n & 1)) continue;
            if (!out.empty()) out += ", ";
            out += std::to_string(n);
        }
        return out;
    }
    friend constexpr RefreshFlags operator|(RefreshFlags l, RefreshFlags r) { return {l.rawValue | r.rawValue}; }
    // Compares rawValue, so it agrees with didOnly.
    bool operator==(const RefreshFlags&) const = default;
};

// inline lets this header be included in many source files while each constant remains one object,
// and constexpr makes the values usable at compile time.
inline constexpr RefreshFlags RefreshFlags::changeFrame = bit(0);
inline constexpr RefreshFlags RefreshFlags::undoOrRedo = bit(1);
inline constexpr RefreshFlags RefreshFlags::modifyAnimation = bit(2);
inline constexpr RefreshFlags RefreshFlags::modifyLayerProperty = bit(3);
inline constexpr RefreshFlags RefreshFlags::changeUILayout = bit(4);
inline constexpr RefreshFlags RefreshFlags::addOrRemoveUndoableAction = bit(5);
inline constexpr RefreshFlags RefreshFlags::changeToolState = bit(6);
inline constexpr RefreshFlags RefreshFlags::changeTool = bit(7);
inline constexpr RefreshFlags RefreshFlags::changeSelection = bit(8);
inline constexpr RefreshFlags RefreshFlags::changeSelectionArea = bit(9);
inline constexpr RefreshFlags RefreshFlags::fontImported = bit(10);
inline constexpr RefreshFlags RefreshFlags::endContinuousInteraction = bit(11);
inline constexpr RefreshFlags RefreshFlags::changedPlaybackState = bit(12);
inline constexpr RefreshFlags RefreshFlags::changeDrawingGuideState = bit(13);
// The numbering jumps from 13 to 20 here; description prints these numbers, so renumbering a flag
// changes that text too.
inline constexpr RefreshFlags RefreshFlags::changeAnimationLayer = bit(20);
inline constexpr RefreshFlags RefreshFlags::changeDrawingLayer = bit(21);
inline constexpr RefreshFlags RefreshFlags::changeEffect = bit(22);
inline constexpr RefreshFlags RefreshFlags::changeSecondarySelection = bit(23);
inline constexpr RefreshFlags RefreshFlags::changeProperty = bit(24);
inline constexpr RefreshFlags RefreshFlags::replaceLayer = bit(25);
inline constexpr RefreshFlags RefreshFlags::addLayer = bit(26);
inline constexpr RefreshFlags RefreshFlags::changedLayerLock = bit(27);
inline constexpr RefreshFlags RefreshFlags::changeTimelineLayout = bit(28);
inline constexpr RefreshFlags RefreshFlags::changeToolbarExpansion = bit(29);
inline constexpr RefreshFlags RefreshFlags::groupCollapseChanged = bit(30);
inline constexpr RefreshFlags RefreshFlags::onionSkinChanged = bit(31);
inline constexpr RefreshFlags RefreshFlags::changeTransformHierarchy = bit(32);
inline constexpr RefreshFlags RefreshFlags::changeTimelineZoom = bit(33);
inline constexpr RefreshFlags RefreshFlags::changedLayerVisibility = bit(34);
inline constexpr RefreshFlags RefreshFlags::changedSelectedBrush = bit(35);
inline constexpr RefreshFlags RefreshFlags::changedAutoShapeState = bit(36);
inline constexpr RefreshFlags RefreshFlags::changeKeyframingMode = bit(37);
// Written as every bit rather than as an OR of the names, so it needs no change when a flag is
// added. contains(all) is true for any set that is not empty.
inline constexpr RefreshFlags RefreshFlags::all = {~uint64_t(0)};

}  // namespace pemlark
