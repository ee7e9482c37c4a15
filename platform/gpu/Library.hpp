#pragma once
// The shader library: vertex, fragment and compute functions are C++ functions registered by
// name. A registered name holds a factory that turns function-constant values into the
// specialised entry point, so constants select code once, when the function is made, never per
// pixel. Any thread.
#include "platform/foundation/Result.hpp"
#include "platform/gpu/Shader.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pemlark::gpu {

// Values of function constants: int or bool at indices 0 to 15.
class FunctionConstantValues {
public:
    static constexpr int COUNT = 16;
    void setInt(int index, int32_t value);
    void setBool(int index, bool value);
    [[nodiscard]] bool has(int index) const;
    [[nodiscard]] std::optional<int32_t> intValue(int index) const;
    [[nodiscard]] std::optional<bool> boolValue(int index) const;
    // The value at index as an int or bool, or fallback when absent.
    [[nodiscard]] int32_t intOr(int index, int32_t fallback) const { return intValue(index).value_or(fallback); }
    [[nodiscard]] bool boolOr(int index, bool fallback) const { return boolValue(index).value_or(fallback); }
    bool operator==(const FunctionConstantValues&) const = default;

private:
    int32_t mValues[COUNT] = {};
    uint16_t mSet = 0;
    uint16_t mIsBool = 0;
};

enum class FunctionType : uint8_t { vertex, fragment, kernel };

// Masks of FragmentFunction::attachments.
inline constexpr uint8_t COLOR_ATTACHMENT_0 = 0b001;
inline constexpr uint8_t ALL_COLOR_ATTACHMENTS = 0b111;

struct VertexFunction {
    VertexFunctionPointer entry = nullptr;
    uint32_t varyingCount = 0;  // floats each vertex passes to the fragment stage
};

struct FragmentFunction {
    FragmentFunctionPointer entry = nullptr;
    // Set when the function may discard pixels: its colour outputs then go through scratch
    // storage and only kept pixels reach the attachments.
    bool discards = false;
    // Set when the function does nothing but the sample of a texture into colour attachment 0
    // that the copy describes: where that sample reads whole texels of the target's own format,
    // a draw that replaces the target's values may copy them in without calling the function,
    // and a source-over draw onto an 8-bit target blend them in.
    std::optional<TextureCopy> copiesTexture;
    // Set when the function does nothing but the blend the description gives: where its sample
    // reads whole texels of the target's own 8-bit format, a draw may blend them in without
    // calling the function, in 8-bit arithmetic (the opacity to 8 bits, the source scaled by it
    // and then laid over, each product rounded to nearest).
    std::optional<TextureOver> blendsTextureOver;
    // The colour attachments the function reads or writes, bit i for attachment i. A pass drops
    // the memoryless, unstored attachments no function of its draws uses, so its rows can go
    // straight to the stored target.
    uint8_t attachments = ALL_COLOR_ATTACHMENTS;
    // Set when the function does nothing but lay the colour the description reads over colour
    // attachment 0 as ColorOver describes: a draw onto the texels of an 8-bit target may then
    // blend it in without calling the function, with the bits of the composite's normal mode.
    std::optional<ColorOver> laysColorOver;
};

struct KernelFunction {
    KernelFunctionPointer entry = nullptr;
};

using VertexFactory = std::function<Result<VertexFunction>(const FunctionConstantValues&)>;
using FragmentFactory = std::function<Result<FragmentFunction>(const FunctionConstantValues&)>;
using KernelFactory = std::function<Result<KernelFunction>(const FunctionConstantValues&)>;

// One function specialised with its constant values.
class Function {
public:
    using Entry = std::variant<VertexFunction, FragmentFunction, KernelFunction>;
    Function(std::string name, Entry entry, FunctionConstantValues constants)
        : mName(std::move(name)), mEntry(entry), mConstants(constants) {}
    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;

    [[nodiscard]] const std::string& name() const { return mName; }
    [[nodiscard]] FunctionType functionType() const { return FunctionType(mEntry.index()); }
    [[nodiscard]] const FunctionConstantValues& constants() const { return mConstants; }
    [[nodiscard]] const VertexFunction* vertex() const { return std::get_if<VertexFunction>(&mEntry); }
    [[nodiscard]] const FragmentFunction* fragment() const { return std::get_if<FragmentFunction>(&mEntry); }
    [[nodiscard]] const KernelFunction* kernel() const { return std::get_if<KernelFunction>(&mEntry); }

private:
    std::string mName;
    Entry mEntry;
    FunctionConstantValues mConstants;
};

class Library {
public:
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The process-wide library that the engine's shader files register into.
    static std::shared_ptr<Library> defaultLibrary();

    // A later registration under the same name replaces the earlier one.
    void addVertexFunction(std::string name, VertexFactory factory);
    void addFragmentFunction(std::string name, FragmentFactory factory);
    void addKernelFunction(std::string name, KernelFactory factory);
    void addVertexFunction(std::string name, VertexFunction function);
    void addFragmentFunction(std::string name, FragmentFunction function);
    void addKernelFunction(std::string name, KernelFunction function);

    [[nodiscard]] std::vector<std::string> functionNames() const;

    // The function made with no constant values; none when the name is not registered or its
    // factory needs constants.
    [[nodiscard]] std::shared_ptr<Function> makeFunction(std::string_view name) const;
    // notFound when the name is not registered; the factory's error when the values do not fit.
    [[nodiscard]] Result<std::shared_ptr<Function>> makeFunction(std::string_view name,
                                                                 const FunctionConstantValues& constants) const;

private:
    using Factory = std::variant<VertexFactory, FragmentFactory, KernelFactory>;
    mutable std::mutex mMutex;
    std::map<std::string, Factory, std::less<>> mFactories;
};

// Registers a function in the default library during static initialisation:
//   static const gpu::ShaderRegistration reg("blit_vertex", gpu::VertexFunction{&blitVertex, 2});
struct ShaderRegistration {
    ShaderRegistration(std::string name, VertexFactory factory);
    ShaderRegistration(std::string name, FragmentFactory factory);
    ShaderRegistration(std::string name, KernelFactory factory);
    ShaderRegistration(std::string name, VertexFunction function);
    ShaderRegistration(std::string name, FragmentFunction function);
    ShaderRegistration(std::string name, KernelFunction function);
};

}  // namespace pemlark::gpu
