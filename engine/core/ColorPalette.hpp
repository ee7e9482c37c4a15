#pragma once
// Colour palettes (resource type 5): a named row of `capacity` slots, each empty or holding a
// solid colour or a gradient. One JSON file per palette:
//     {"v": 1, "id": id, "name": name, "capacity": n, "colors": [null | {"rgba": …, "gradient": …}]}
// The recent colours are a palette of their own with a fixed id. Edits come from the main thread;
// the resource manager writes palettes on its streaming threads, so the slots and the name sit
// behind the palette's mutex.
#include "engine/core/BasicResource.hpp"
#include "engine/core/ResourceHandle.hpp"
#include "engine/core/ResourceLoader.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Gradient.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

class ColorPalette;

// A palette colour: solid when rgba is set (whatever gradient holds), a gradient when only
// gradient is set, empty when neither is.
struct ColorPaletteColor {
    std::optional<RGBAColor> rgba;
    std::optional<Gradient> gradient;

    ColorPaletteColor() = default;
    ColorPaletteColor(std::optional<RGBAColor> rgba_, std::optional<Gradient> gradient_)
        : rgba(rgba_), gradient(std::move(gradient_)) {}
    explicit ColorPaletteColor(RGBAColor color) : rgba(color) {}
    explicit ColorPaletteColor(RGBColor color) : rgba(RGBAColor(color, 1)) {}
    explicit ColorPaletteColor(Gradient g) : gradient(std::move(g)) {}

    [[nodiscard]] bool isSolid() const { return rgba.has_value(); }
    [[nodiscard]] bool isGradient() const { return !rgba && gradient; }
    [[nodiscard]] bool isEmpty() const { return !rgba && !gradient; }

    // Solid against solid by 8-bit channels, gradient against gradient by Gradient equality, empty
    // equals empty; any other pairing differs.
    bool operator==(const ColorPaletteColor& other) const;

    // Writes "rgba" and "gradient", the absent one as null; never "hex".
    [[nodiscard]] json::Value toJson() const;
    // "hex" (read first, opaque black when it does not parse) or "rgba" and "gradient", each
    // dropped when missing, null or malformed; nothing usable reads as opaque black. A gradient of
    // more stops than the renderer draws is sorted by location and reduced to the ones that draw
    // its ramp nearest. Fails only for a value that is not an object.
    static Result<ColorPaletteColor> fromJson(const json::Value& value);
};

class ColorPaletteHandle final : public TypedResourceHandle<ColorPalette, ResourceType::colorPalette> {
public:
    explicit ColorPaletteHandle(GUID id) : mId(std::move(id)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }
    bool operator==(const ColorPaletteHandle& o) const { return mId == o.mId; }

    // The bare id string.
    [[nodiscard]] json::Value toJson() const;
    static Result<ColorPaletteHandle> fromJson(const json::Value& value);

private:
    GUID mId;
};

class ColorPalette final : public BasicResource {
public:
    static constexpr ResourceType TYPE = ResourceType::colorPalette;
    static constexpr int64_t CURRENT_VERSION = 1;
    // The most slots a palette has, its capacity and its stored slots alike: palettes made here
    // have 30, and a file claiming more is refused before anything is sized by it.
    static constexpr int64_t MAX_SLOTS = 1000;

    using Slots = std::vector<std::optional<ColorPaletteColor>>;

    // Every colour fills one slot in order; there may be more colours than capacity. The capacity
    // lies in 0 to MAX_SLOTS (else the program stops). Release policy unload, modified now, never
    // persisted.
    ColorPalette(GUID id, std::string name, std::vector<ColorPaletteColor> colors, int64_t capacity);
    ColorPalette(GUID id, std::string name, Slots slots, int64_t capacity);

    [[nodiscard]] ColorPaletteHandle handle() const { return ColorPaletteHandle(mId); }
    [[nodiscard]] int64_t capacity() const { return mCapacity; }
    [[nodiscard]] std::string name() const;
    // Any name, the same one included, stamps lastModifiedDate.
    void setName(std::string name);
    [[nodiscard]] Slots colors() const;
    // Replaces every slot and stamps lastModifiedDate.
    void setColors(Slots slots);
    // The slot's colour; none for an empty slot or an index at or past the stored slots.
    [[nodiscard]] std::optional<ColorPaletteColor> colorAt(int64_t index) const;
    [[nodiscard]] int64_t count() const;

    // Inserts at index (0 ≤ index, else the program stops): nothing at or past capacity; past the
    // stored slots, empty slots fill the gap; otherwise the first empty slot at or after index
    // absorbs the shift. A palette past capacity loses its last slot.
    void insert(const ColorPaletteColor& color, int64_t index);
    // Empties the slot and returns what it held; nothing at or past the stored slots. A negative
    // index stops the program.
    std::optional<ColorPaletteColor> clearSlot(int64_t index);
    // Removes the slot (later ones move up) and returns what it held.
    std::optional<ColorPaletteColor> remove(int64_t index);
    // Moves an equal colour to the front, or inserts the colour there.
    void insertAtFront(const ColorPaletteColor& color);

    using BasicResource::setLastModifiedDate;

    [[nodiscard]] json::Value toJson() const;
    // All five keys are required; "v" above 1 fails with ErrorCode::unsupportedVersion; a
    // capacity or a list of slots past MAX_SLOTS with ErrorCode::pastLimit (libraryCode MAX_SLOTS,
    // the user's sentence set), read before any slot; a negative capacity, or a slot that is neither null nor an
    // object, fails the whole palette.
    static Result<std::shared_ptr<ColorPalette>> fromJson(const json::Value& document);

    // Resource
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return 0; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    void touch() { setLastModifiedDate(Date::now()); }
    std::optional<ColorPaletteColor> removeHeld(int64_t index);
    void insertHeld(const ColorPaletteColor& color, int64_t index);

    const GUID mId;
    const int64_t mCapacity;
    mutable std::mutex mMutex;
    std::string mName;  // guarded by mMutex
    Slots mSlots;       // guarded by mMutex
};

// Equal ids are equal palettes.
inline bool operator==(const ColorPalette& a, const ColorPalette& b) { return a.id() == b.id(); }

class ColorPaletteLoader final : public TypedResourceLoader<ColorPaletteHandle> {
public:
    static constexpr std::string_view PLACEHOLDER_NAME = "Corrupted Palette";
    static constexpr int64_t PLACEHOLDER_CAPACITY = 30;
    // The largest palette file read: MAX_SLOTS slots of gradients as long as the renderer draws
    // would pass it, but a file of 30 such gradients, or of MAX_SLOTS colours written with any
    // layout, stays well below. Parsed, a file of this size builds some tens of MB of JSON values
    // at most.
    static constexpr uint64_t MAX_FILE_BYTES = uint64_t(1) << 20;

    ColorPaletteLoader() : TypedResourceLoader("ColorPaletteLoader: not a palette handle") {}

    // The palette of a file's bytes; null when they do not decode.
    std::shared_ptr<Resource> create(std::vector<std::byte>& data, const ColorPaletteHandle& handle,
                                     std::shared_ptr<Resource> existing, std::optional<int64_t> reusedMemory) override;
    // An empty "Corrupted Palette" of capacity 30 under the handle's id, never persisted.
    std::shared_ptr<Resource> createPlaceholder(const ColorPaletteHandle& handle,
                                                std::optional<int64_t> reusedMemory) override;
    [[nodiscard]] bool canSerialize() const override { return true; }
    // The resource must be a palette (anything else stops the program).
    Result<std::vector<std::byte>> serialize(const Resource& resource) override;
    std::shared_ptr<Resource> deserialize(std::span<const std::byte> data) override;

    // The palette of a file's bytes, or why it does not read; more than MAX_FILE_BYTES are
    // refused (fileTooLarge) before any is parsed.
    static Result<std::shared_ptr<ColorPalette>> decode(std::span<const std::byte> data);
    // The palette of the file, whose size is checked before it is read.
    static Result<std::shared_ptr<ColorPalette>> read(const std::filesystem::path& file);
    // The refusal of a palette file of size bytes, past MAX_FILE_BYTES: ErrorCode::pastLimit with
    // libraryCode MAX_FILE_BYTES and the user's sentence set.
    static Error fileTooLarge(uint64_t size);
};

}  // namespace pemlark
