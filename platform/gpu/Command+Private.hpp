#pragma once
// Recorded GPU work and the bindings snapshot draws and dispatches keep. Internal to the GPU
// layer.
#include "platform/foundation/Result.hpp"
#include "platform/gpu/Shader.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark::gpu {

class Buffer;
class Device;
class Texture;
class SamplerState;

struct ExecutionContext {
    Device& device;
};

class Command {
public:
    virtual ~Command() = default;
    virtual Status execute(ExecutionContext& context) = 0;
};

// Resources bound to one stage, as set on an encoder. Encoders share a table between draws
// and copy it when a binding changes after a draw took it.
struct BindingTable {
    struct BufferSlot {
        std::shared_ptr<Buffer> buffer;
        size_t offset = 0;
        std::vector<std::byte> bytes;  // setBytes data when no buffer is bound
        bool hasBytes = false;
    };
    std::array<BufferSlot, BINDING_SLOTS> buffers;
    std::array<std::shared_ptr<Texture>, BINDING_SLOTS> textures;
    std::array<std::shared_ptr<SamplerState>, BINDING_SLOTS> samplers;
};

struct BindingAccess {
    // The shader's view of a table; valid while the table lives.
    static Bindings resolve(const BindingTable& table, const FunctionConstantValues* constants);
};

// Runs body(worker) on up to `workers` threads; each worker pulls indices with next().
class ParallelLoop {
public:
    // Calls body(index, worker) for index 0 .. count-1 on at most `workers` threads at once.
    static void run(size_t count, size_t workers, const std::function<void(size_t index, size_t worker)>& body);
};

}  // namespace pemlark::gpu
