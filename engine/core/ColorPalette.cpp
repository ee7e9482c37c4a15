/*
 * Implements a palette's edits, its JSON form and the loader between file bytes and palettes.
 * Edits change the name or slots under the palette's mutex and stamp a modification; the helpers
 * ending in Held expect the caller to have locked it, which lets insertAtFront join a removal and
 * an insertion. Reading goes from file size to bytes, JSON and slots, checking limits before the
 * work they bound. Decoding failures travel as errors until create and deserialize turn them into
 * null.
 */
#include "engine/core/ColorPalette.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/support/GradientStopReduction.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>
#include <system_error>

namespace pemlark {

// MARK: ColorPaletteColor

namespace {

// Packs the 8-bit channels with red in the lowest byte and alpha in the highest: red 255, green 0,
// blue 0, alpha 255 gives 0xFF0000FF. The casts come before the shifts so that a high alpha does
// not overflow a signed int.
uint32_t rampColor(const RGBAColor& c) {
    return uint32_t(c.rgb.rI()) | uint32_t(c.rgb.gI()) << 8 | uint32_t(c.rgb.bI()) << 16 | uint32_t(c.aI()) << 24;
}

// A gradient of more stops than the renderer draws, sorted by location and reduced to the stops
// that draw its ramp nearest; a shorter one as it is.
Gradient drawable(Gradient gradient) {
    std::vector<GradientColor>& stops = gradient.colors;
    if (stops.size() <= MAX_DRAWN_STOPS) return gradient;
    // Stable, so stops sharing a location keep their stored order and a hard edge between two
    // colours does not flip.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientColor& a, const GradientColor& b) { return a.location < b.location; });
    std::vector<RampStop> ramp;
    ramp.reserve(stops.size());
    // Built in the same order as the sorted stops, because the indices that come back are used on
    // stops below.
    for (const GradientColor& stop : stops) ramp.push_back({rampColor(stop.color), stop.location});
    // Locations read from a file are finite, so the sorted stops always reduce.
    const std::optional<std::vector<size_t>> kept = drawnStops(ramp);
    if (!kept) fatalError("ColorPalette: sorted finite stops did not reduce");
    std::vector<GradientColor> reduced;
    reduced.reserve(kept->size());
    for (const size_t i : *kept) reduced.push_back(stops[i]);
    return Gradient{std::move(reduced)};
}

}  // namespace

// When both sides have rgba, their gradients are not compared, matching the rule that rgba wins.
// Two colours that differ only in an unused gradient are therefore equal, also for insertAtFront.
bool ColorPaletteColor::operator==(const ColorPaletteColor& other) const {
    if (rgba && other.rgba) return *rgba == *other.rgba;
    if (rgba || other.rgba) return false;
    if (gradient && other.gradient) return *gradient == *other.gradient;
    return !gradient && !other.gradient;
}

json::Value ColorPaletteColor::toJson() const {
    json::Value object = json::Value::object();
    object.set("rgba", rgba ? rgba->toJson() : json::Value());
    object.set("gradient", gradient ? gradient->toJson() : json::Value());
    return object;
}

Result<ColorPaletteColor> ColorPaletteColor::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "ColorPaletteColor"));
    // A "hex" that is not a string is passed over, and the other two keys are tried.
    if (const json::Value* hex = value.find("hex"); hex && hex->isString()) {
        const std::optional<RGBColor> parsed = RGBColor::fromHex(*hex->toString());
        return ColorPaletteColor(RGBAColor(parsed.value_or(RGBColor::black), 1));
    }
    ColorPaletteColor color;
    if (const json::Value* rgba = value.find("rgba"); rgba && !rgba->isNull())
        if (auto decoded = RGBAColor::fromJson(*rgba)) color.rgba = *decoded;
    if (const json::Value* gradient = value.find("gradient"); gradient && !gradient->isNull())
        if (auto decoded = Gradient::fromJson(*gradient)) color.gradient = drawable(std::move(*decoded));
    // A colour read from an object is thus never empty; an empty slot is stored as null in the
    // palette's list instead.
    if (color.isEmpty()) color.rgba = RGBAColor::black;
    return color;
}

// MARK: ColorPaletteHandle

json::Value ColorPaletteHandle::toJson() const { return mId.toJson(); }

Result<ColorPaletteHandle> ColorPaletteHandle::fromJson(const json::Value& value) {
    auto id = GUID::fromJson(value);
    if (!id) return id.error();
    return ColorPaletteHandle(std::move(*id));
}

// MARK: ColorPalette

namespace {

ColorPalette::Slots slotsOf(std::vector<ColorPaletteColor> colors) {
    ColorPalette::Slots slots;
    slots.reserve(colors.size());
    for (ColorPaletteColor& color : colors) slots.emplace_back(std::move(color));
    return slots;
}

}  // namespace

ColorPalette::ColorPalette(GUID id, std::string name, std::vector<ColorPaletteColor> colors, int64_t capacity)
    : ColorPalette(std::move(id), std::move(name), slotsOf(std::move(colors)), capacity) {}

ColorPalette::ColorPalette(GUID id, std::string name, Slots slots, int64_t capacity)
    : BasicResource(ResourceReleasePolicy::unload, Persistence::stored),
      mId(std::move(id)),
      mCapacity(capacity),
      mName(std::move(name)),
      mSlots(std::move(slots)) {
    // Only the capacity is checked here, since the slots may outnumber it.
    precondition(capacity >= 0 && capacity <= MAX_SLOTS, "ColorPalette: capacity outside 0 to MAX_SLOTS");
}

std::string ColorPalette::name() const {
    std::lock_guard lock(mMutex);
    return mName;
}

void ColorPalette::setName(std::string name) {
    {
        std::lock_guard lock(mMutex);
        mName = std::move(name);
    }
    // Needs no mutex, as the date and the count are atomic. Counting after the change means that a
    // reader who sees the new count also finds the new name.
    touch();
}

ColorPalette::Slots ColorPalette::colors() const {
    // The copy is made under the lock, so the caller can walk it while the palette goes on
    // changing.
    std::lock_guard lock(mMutex);
    return mSlots;
}

void ColorPalette::setColors(Slots slots) {
    {
        std::lock_guard lock(mMutex);
        mSlots = std::move(slots);
    }
    touch();
}

std::optional<ColorPaletteColor> ColorPalette::colorAt(int64_t index) const {
    // The range check and the read share one lock; otherwise a removal between them could leave
    // the index past the end.
    std::lock_guard lock(mMutex);
    if (index < 0 || index >= int64_t(mSlots.size())) return std::nullopt;
    return mSlots[size_t(index)];
}

int64_t ColorPalette::count() const {
    std::lock_guard lock(mMutex);
    return int64_t(mSlots.size());
}

// Expects mMutex to be held. With capacity 4 and slots A, empty, B, inserting X at 0 erases the
// empty slot and gives X, A, B, so B keeps its index. With capacity 2 and slots A, B, the same
// call makes X, A, B and then drops B.
void ColorPalette::insertHeld(const ColorPaletteColor& color, int64_t index) {
    precondition(index >= 0, "ColorPalette::insert: negative slot index");
    // Returns before touch(), so an insertion that is ignored does not count as a modification.
    if (index >= mCapacity) return;
    // Pads up to index and no further: the size then equals index, the search below is skipped and
    // the colour is appended. The check above keeps this growth under the capacity.
    if (index > int64_t(mSlots.size())) mSlots.resize(size_t(index));
    if (index < int64_t(mSlots.size())) {
        // The search starts at index itself, so an empty target slot is simply replaced. Slots
        // before index stay put, which keeps index a valid position after the erase.
        const auto empty = std::find_if(mSlots.begin() + index, mSlots.end(), [](const auto& s) { return !s; });
        if (empty != mSlots.end()) mSlots.erase(empty);
    }
    mSlots.insert(mSlots.begin() + index, color);
    // One insertion adds at most one slot, so one removal is enough. A palette already past its
    // capacity does not grow, but is not cut down to it either.
    if (int64_t(mSlots.size()) > mCapacity) mSlots.pop_back();
    touch();
}

void ColorPalette::insert(const ColorPaletteColor& color, int64_t index) {
    std::lock_guard lock(mMutex);
    insertHeld(color, index);
}

std::optional<ColorPaletteColor> ColorPalette::clearSlot(int64_t index) {
    precondition(index >= 0, "ColorPalette::clearSlot: negative slot index");
    std::lock_guard lock(mMutex);
    if (index >= int64_t(mSlots.size())) return std::nullopt;
    std::optional<ColorPaletteColor> former = std::move(mSlots[size_t(index)]);
    // Moving out of an optional leaves it engaged, so without the reset the slot would still count
    // as filled. The slot itself stays, and later indices do not shift.
    mSlots[size_t(index)].reset();
    touch();
    return former;
}

// Expects mMutex to be held. An index out of range, negative included, returns none and leaves the
// modification count alone.
std::optional<ColorPaletteColor> ColorPalette::removeHeld(int64_t index) {
    if (index < 0 || index >= int64_t(mSlots.size())) return std::nullopt;
    std::optional<ColorPaletteColor> former = std::move(mSlots[size_t(index)]);
    mSlots.erase(mSlots.begin() + index);
    touch();
    return former;
}

std::optional<ColorPaletteColor> ColorPalette::remove(int64_t index) {
    std::lock_guard lock(mMutex);
    return removeHeld(index);
}

void ColorPalette::insertAtFront(const ColorPaletteColor& color) {
    // Held across both steps, so no other thread sees the palette with the colour missing. For A,
    // B, C and an equal C, the removal leaves A, B and the insertion gives C, A, B.
    std::lock_guard lock(mMutex);
    const auto equal = std::find_if(mSlots.begin(), mSlots.end(), [&](const auto& s) { return s && *s == color; });
    // Only the first equal slot goes; further duplicates stay where they are.
    if (equal != mSlots.end()) (void)removeHeld(equal - mSlots.begin());
    insertHeld(color, 0);
}

std::shared_ptr<const ResourceHandle> ColorPalette::getHandle() const {
    return std::make_shared<ColorPaletteHandle>(handle());
}

json::Value ColorPalette::toJson() const {
    // One lock covers the name and the slots, so the document shows a single state even if an edit
    // is waiting.
    std::lock_guard lock(mMutex);
    json::Value document = json::Value::object();
    document.set("v", json::Value(CURRENT_VERSION));
    document.set("id", mId.toJson());
    document.set("name", json::Value(mName));
    document.set("capacity", json::Value(mCapacity));
    json::Value slots = json::Value::array();
    for (const auto& slot : mSlots) slots.push(slot ? slot->toJson() : json::Value());
    document.set("colors", std::move(slots));
    return document;
}

Result<std::shared_ptr<ColorPalette>> ColorPalette::fromJson(const json::Value& document) {
    PEMLARK_TRY(stored::requireObject(document, "ColorPalette"));
    auto version = json::field<int64_t>(document, "v");
    if (!version) return version.error();
    // Checked ahead of the other fields, so a newer layout is reported as an unsupported version
    // and not as a missing key.
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    auto id = json::field<GUID>(document, "id");
    if (!id) return id.error();
    auto name = json::field<std::string>(document, "name");
    if (!name) return name.error();
    auto capacity = json::field<int64_t>(document, "capacity");
    if (!capacity) return capacity.error();
    // The constructor stops the program on a capacity out of range, so both bounds are tested
    // here, where a bad file can still be refused with an error.
    if (*capacity < 0)
        return Error::invalid("ColorPalette: the capacity " + std::to_string(*capacity) + " is negative");
    const auto tooMany = [](const std::string& what) {
        Error refused(ErrorCode::pastLimit,
                      "the palette " + what + ", more than the " + std::to_string(MAX_SLOTS) + " a palette has",
                      int32_t(MAX_SLOTS), {});
        refused.userMessage =
            formatted(localized("alert.error.failed_import.palette.too_many_slots"), std::to_string(MAX_SLOTS));
        return refused;
    };
    if (*capacity > MAX_SLOTS) return tooMany("claims a capacity of " + std::to_string(*capacity) + " slots");
    auto list = document.require("colors");
    if (!list) return list.error();
    if (!(*list)->isArray()) return Error::invalid("ColorPalette: \"colors\" is not an array");
    // Comes before the reserve, so the length of a file's list cannot size an allocation past
    // MAX_SLOTS.
    if ((*list)->size() > size_t(MAX_SLOTS)) return tooMany("lists " + std::to_string((*list)->size()) + " slots");
    Slots slots;
    slots.reserve((*list)->size());
    for (const json::Value& element : (*list)->elements()) {
        if (element.isNull()) {
            // Keeps the empty slot in place, since a slot's index is its position in the list.
            slots.emplace_back();
            continue;
        }
        if (!element.isObject()) return Error::invalid("ColorPalette: a slot is neither null nor a colour object");
        auto color = ColorPaletteColor::fromJson(element);
        if (!color) return color.error();
        slots.emplace_back(std::move(*color));
    }
    return std::make_shared<ColorPalette>(std::move(*id), std::move(*name), std::move(slots), *capacity);
}

// MARK: ColorPaletteLoader

Error ColorPaletteLoader::fileTooLarge(uint64_t size) {
    Error refused(ErrorCode::pastLimit,
                  "the palette file is " + std::to_string(size) + " bytes, more than the " +
                      std::to_string(MAX_FILE_BYTES) + " a palette file may hold",
                  int32_t(MAX_FILE_BYTES), {});
    // The user's sentence gets the limit in units of 1 << 20 bytes: 1048576 / 1048576 gives "1".
    refused.userMessage = formatted(localized("alert.error.failed_import.palette.file_too_large"),
                                    std::to_string(MAX_FILE_BYTES / (1 << 20)));
    return refused;
}

Result<std::shared_ptr<ColorPalette>> ColorPaletteLoader::decode(std::span<const std::byte> data) {
    // Repeated here because create and deserialize arrive with bytes already in memory, and a file
    // can grow after read has asked for its size.
    if (data.size() > MAX_FILE_BYTES) return fileTooLarge(data.size());
    auto document = Serialization::parseJson(data);
    if (!document) return document.error();
    return ColorPalette::fromJson(*document);
}

Result<std::shared_ptr<ColorPalette>> ColorPaletteLoader::read(const std::filesystem::path& file) {
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(file, ec);
    // When the size cannot be determined, the read goes ahead and reports its own error.
    if (!ec && size > MAX_FILE_BYTES) return fileTooLarge(size);
    auto bytes = FileIO::readFileWithError(file);
    if (!bytes) return bytes.error();
    return decode(*bytes);
}

std::shared_ptr<Resource> ColorPaletteLoader::create(std::vector<std::byte>& data, const ColorPaletteHandle& handle,
                                                     std::shared_ptr<Resource>, std::optional<int64_t>) {
    auto palette = decode(data);
    if (!palette) {
        // The reason is logged here because the null returned below cannot carry it.
        Logger::shared().error("Failed to read palette " + handle.id().text() + ": " + palette.error().message);
        return nullptr;
    }
    return *palette;
}

std::shared_ptr<Resource> ColorPaletteLoader::createPlaceholder(const ColorPaletteHandle& handle,
                                                                std::optional<int64_t>) {
    return std::make_shared<ColorPalette>(handle.id(), std::string(PLACEHOLDER_NAME), ColorPalette::Slots{},
                                          PLACEHOLDER_CAPACITY);
}

Result<std::vector<std::byte>> ColorPaletteLoader::serialize(const Resource& resource) {
    const auto* palette = dynamic_cast<const ColorPalette*>(&resource);
    if (!palette) fatalError("ColorPaletteLoader::serialize: the resource is not a palette");
    return Serialization::toBytes(palette->toJson());
}

std::shared_ptr<Resource> ColorPaletteLoader::deserialize(std::span<const std::byte> data) {
    auto palette = decode(data);
    // Drops the error without logging, unlike create; a caller who needs the reason uses decode.
    return palette ? *palette : nullptr;
}

}  // namespace pemlark
