#pragma once
// Typed GPU buffers: an array of values (plain types whose layout the shaders share) copied
// into a GPU buffer once, at construction; the array and the buffer are not kept in step
// afterwards. Any thread.
#include "platform/foundation/Fatal.hpp"
#include "platform/gpu/Forward.hpp"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace pemlark {

// Something that feeds a GPU buffer to the shaders.
class GPUBufferWrapper {
public:
    virtual ~GPUBufferWrapper() = default;
    [[nodiscard]] virtual const std::shared_ptr<gpu::Buffer>& buffer() const = 0;
};

namespace graphics_buffer_detail {
// A buffer of shared storage holding the bytes; an empty array gets one zeroed element so that
// it still binds. Ends the program when the device cannot make it.
std::shared_ptr<gpu::Buffer> makeBuffer(const void* bytes, size_t length, size_t minimumLength);
}  // namespace graphics_buffer_detail

template <class T>
class GraphicsBuffer : public GPUBufferWrapper {
    static_assert(std::is_trivially_copyable_v<T>, "GraphicsBuffer holds plain values");

public:
    explicit GraphicsBuffer(std::vector<T> data)
        : mData(std::move(data)),
          mBuffer(graphics_buffer_detail::makeBuffer(mData.data(), sizeof(T) * mData.size(), sizeof(T))) {}
    GraphicsBuffer(const GraphicsBuffer&) = delete;
    GraphicsBuffer& operator=(const GraphicsBuffer&) = delete;

    [[nodiscard]] const std::vector<T>& data() const { return mData; }
    [[nodiscard]] std::vector<T>& data() { return mData; }
    [[nodiscard]] const std::shared_ptr<gpu::Buffer>& buffer() const override { return mBuffer; }

private:
    std::vector<T> mData;
    std::shared_ptr<gpu::Buffer> mBuffer;
};

// Arrays of shader uniforms and per-instance data.
template <class T>
class UniformBuffer : public GraphicsBuffer<T> {
public:
    explicit UniformBuffer(std::vector<T> data) : GraphicsBuffer<T>(std::move(data)) {}

    // The first element.
    [[nodiscard]] const T& uniforms() const {
        precondition(!this->data().empty(), "UniformBuffer: no elements");
        return this->data().front();
    }
};

}  // namespace pemlark
