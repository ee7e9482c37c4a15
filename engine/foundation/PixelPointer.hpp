#pragma once
// A CPU pixel buffer: width · height elements of T, row after row with no gap. A plain handle:
// copies refer to the same pixels, and whoever creates a buffer releases it with deallocate().
// Several threads may read one buffer; a writer must not share it (no locking).
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

namespace pemlark {

template <class T>
struct PixelPointer {
    static_assert(std::is_trivially_copyable_v<T>, "pixels are handled as raw memory");

    T* ptr = nullptr;
    int64_t width = 0;
    int64_t height = 0;

    PixelPointer() = default;

    // Allocates width · height elements (64-byte aligned), filled when fill is given and left
    // uninitialised otherwise. Negative sizes and a product that overflows stop the program.
    PixelPointer(int64_t width_, int64_t height_, std::optional<T> fill = std::nullopt)
        : width(width_), height(height_) {
        precondition(width_ >= 0 && height_ >= 0, "PixelPointer: negative size");
        int64_t count = 0, bytes = 0;
        precondition(!__builtin_mul_overflow(width_, height_, &count) &&
                         !__builtin_mul_overflow(count, static_cast<int64_t>(sizeof(T)), &bytes) &&
                         bytes <= INT64_MAX - ALIGNMENT,
                     "PixelPointer: size overflows");
        if (bytes > 0) {
            const auto rounded = static_cast<size_t>((bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT);
            ptr = static_cast<T*>(std::aligned_alloc(ALIGNMENT, rounded));
            if (!ptr) fatalError("PixelPointer: out of memory");
        }
        if (fill) initialize(*fill);
    }

    void initialize(const T& fill) const { std::fill_n(ptr, count(), fill); }

    // Releases the pixels; this copy is left empty, other copies dangle.
    void deallocate() {
        std::free(ptr);
        ptr = nullptr;
        width = 0;
        height = 0;
    }

    // The element at x + y · width. Not range-checked: callers keep x in [0, width) and y in
    // [0, height).
    T& operator()(int64_t x, int64_t y) const { return ptr[x + y * width]; }
    // Byte `byte` of the element at (x, y).
    uint8_t& operator()(int64_t x, int64_t y, int64_t byte) const {
        return reinterpret_cast<uint8_t*>(ptr)[(x + y * width) * byteCountPerPixel() + byte];
    }

    static constexpr int64_t byteCountPerPixel() { return static_cast<int64_t>(sizeof(T)); }
    [[nodiscard]] int64_t byteCount() const { return width * byteCountPerPixel() * height; }

    // Calls f with the buffer's bytes and returns what f returns.
    template <class F>
    decltype(auto) withBytePointer(F&& f) const {
        return std::forward<F>(f)(std::span<uint8_t>(reinterpret_cast<uint8_t*>(ptr), static_cast<size_t>(byteCount())));
    }

    void memsetToZero() const {
        if (ptr) std::memset(static_cast<void*>(ptr), 0, static_cast<size_t>(byteCount()));
    }

    // Equal sizes and equal elements, row by row.
    bool operator==(const PixelPointer& o) const
        requires std::equality_comparable<T>
    {
        if (width != o.width || height != o.height) return false;
        for (int64_t y = 0; y < height; ++y) {
            const T* row = ptr + y * width;
            if (!std::equal(row, row + width, o.ptr + y * width)) return false;
        }
        return true;
    }

private:
    static constexpr int64_t ALIGNMENT = 64;
    [[nodiscard]] size_t count() const { return static_cast<size_t>(width * height); }
};

}  // namespace pemlark
