/*
 * Makes the buffer behind a GraphicsBuffer, using the length-only call when there are no bytes to
 * copy.
 */
#include "engine/gpu/GraphicsBuffer.hpp"

#include "engine/gpu/GraphicsDevice.hpp"

namespace pemlark::graphics_buffer_detail {

std::shared_ptr<gpu::Buffer> makeBuffer(const void* bytes, size_t length, size_t minimumLength) {
    if (length == 0)
        return GraphicsDevice::shared().makeBuffer(minimumLength);
    return GraphicsDevice::shared().makeBuffer(bytes, length);
}

}  // namespace pemlark::graphics_buffer_detail
