/*
 * Works out byte lengths from the element type, so callers never pass a length that could disagree
 * with the data.
 */
#pragma once
// Uniforms passed as bytes: one value with the length of its type, or an array's contiguous
// elements (an empty array binds nothing).
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"

#include <cstddef>
#include <limits>
#include <span>
#include <type_traits>

namespace pemlark {

namespace encoder_bytes_detail {
// Dividing the maximum by the stride tests for overflow without performing the multiplication that
// could wrap; the zero test keeps that division valid. Three elements of 16 bytes give 48.
inline size_t arrayLength(size_t count, size_t stride) {
    if (stride != 0 && count > std::numeric_limits<size_t>::max() / stride)
        fatalError("setBytes: the array's byte length overflows");
    return count * stride;
}
}  // namespace encoder_bytes_detail

template <class T>
    requires std::is_trivially_copyable_v<T>
void setVertexBytes(gpu::RenderCommandEncoder& encoder, const T& value, int index) {
    encoder.setVertexBytes(&value, sizeof(T), index);
}
template <class T>
    requires std::is_trivially_copyable_v<T>
void setFragmentBytes(gpu::RenderCommandEncoder& encoder, const T& value, int index) {
    encoder.setFragmentBytes(&value, sizeof(T), index);
}
// Template deduction makes no conversions, so the argument must already be a std::span<const T>.
// Such a span also matches the single-value template, but this overload is more specialised and
// wins.
template <class T>
    requires std::is_trivially_copyable_v<T>
void setVertexBytes(gpu::RenderCommandEncoder& encoder, std::span<const T> values, int index) {
    if (values.empty()) return;
    encoder.setVertexBytes(values.data(), encoder_bytes_detail::arrayLength(values.size(), sizeof(T)), index);
}
template <class T>
    requires std::is_trivially_copyable_v<T>
void setFragmentBytes(gpu::RenderCommandEncoder& encoder, std::span<const T> values, int index) {
    if (values.empty()) return;
    encoder.setFragmentBytes(values.data(), encoder_bytes_detail::arrayLength(values.size(), sizeof(T)), index);
}

}  // namespace pemlark
