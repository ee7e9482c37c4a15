/*
 * Keeps a table from names to shader factories and turns a name plus constant values into a
 * Function. Registration, directly or through a ShaderRegistration object, stores a factory; plain
 * entry points are first wrapped in one that ignores the constants. makeFunction copies the
 * factory out under the mutex, runs it unlocked and packs its result with the name and constants.
 * FunctionConstantValues has no lock of its own.
 */
#include "platform/gpu/Library.hpp"

#include "platform/foundation/Fatal.hpp"

namespace pemlark::gpu {

namespace {
int checkedIndex(int index) {
    precondition(index >= 0 && index < FunctionConstantValues::COUNT, "function constant index outside 0-15");
    return index;
}
}  // namespace

void FunctionConstantValues::setInt(int index, int32_t value) {
    const int i = checkedIndex(index);
    mValues[i] = value;
    mSet |= uint16_t(1u << i);
    // Clearing the bool bit lets an int replace an earlier bool at the same index. The bit also
    // takes part in equality, so int 1 and bool true at one index compare as different.
    mIsBool &= uint16_t(~(1u << i));
}

void FunctionConstantValues::setBool(int index, bool value) {
    const int i = checkedIndex(index);
    mValues[i] = value ? 1 : 0;
    mSet |= uint16_t(1u << i);
    mIsBool |= uint16_t(1u << i);
}

bool FunctionConstantValues::has(int index) const { return (mSet >> checkedIndex(index)) & 1u; }

// The stored kind is not checked: a value set as true reads here as 1, and an int 7 reads as true
// through boolValue.
std::optional<int32_t> FunctionConstantValues::intValue(int index) const {
    if (!has(index))
        return std::nullopt;
    return mValues[index];
}

std::optional<bool> FunctionConstantValues::boolValue(int index) const {
    if (!has(index))
        return std::nullopt;
    return mValues[index] != 0;
}

std::shared_ptr<Library> Library::defaultLibrary() {
    // Created on first call, so static initialisers in other source files can register in whatever
    // order they run. The language makes this initialisation happen once even with several
    // threads.
    static const std::shared_ptr<Library> library = std::make_shared<Library>();
    return library;
}

void Library::addVertexFunction(std::string name, VertexFactory factory) {
    std::lock_guard lock(mMutex);
    // The three kinds share one map, so a fragment function added under a vertex function's name
    // replaces it.
    mFactories.insert_or_assign(std::move(name), Factory(std::move(factory)));
}

void Library::addFragmentFunction(std::string name, FragmentFactory factory) {
    std::lock_guard lock(mMutex);
    mFactories.insert_or_assign(std::move(name), Factory(std::move(factory)));
}

void Library::addKernelFunction(std::string name, KernelFactory factory) {
    std::lock_guard lock(mMutex);
    mFactories.insert_or_assign(std::move(name), Factory(std::move(factory)));
}

void Library::addVertexFunction(std::string name, VertexFunction f) {
    // Naming VertexFactory explicitly selects the factory overload. The lambda holds its own copy
    // of f and gives the same entry point for any constants.
    addVertexFunction(std::move(name), VertexFactory([f](const FunctionConstantValues&) { return Result<VertexFunction>(f); }));
}

void Library::addFragmentFunction(std::string name, FragmentFunction f) {
    addFragmentFunction(std::move(name),
                        FragmentFactory([f](const FunctionConstantValues&) { return Result<FragmentFunction>(f); }));
}

void Library::addKernelFunction(std::string name, KernelFunction f) {
    addKernelFunction(std::move(name), KernelFactory([f](const FunctionConstantValues&) { return Result<KernelFunction>(f); }));
}

// Names come out in sorted order, as the map keeps them.
std::vector<std::string> Library::functionNames() const {
    std::lock_guard lock(mMutex);
    std::vector<std::string> names;
    for (const auto& entry : mFactories)
        names.push_back(entry.first);
    return names;
}

std::shared_ptr<Function> Library::makeFunction(std::string_view name) const {
    // A failure of either kind becomes null here; call the overload with constants to learn the
    // reason.
    auto made = makeFunction(name, FunctionConstantValues{});
    return made ? *made : nullptr;
}

Result<std::shared_ptr<Function>> Library::makeFunction(std::string_view name,
                                                        const FunctionConstantValues& constants) const {
    // A copy is taken because another thread may replace the map entry once the lock is released.
    Factory factory;
    {
        std::lock_guard lock(mMutex);
        const auto it = mFactories.find(name);
        if (it == mFactories.end())
            return Error::notFound("shader library: no function named " + std::string(name));
        factory = it->second;
    }
    // Factories run outside the lock: they may be slow and may use the library themselves.
    auto make = [&](const auto& f) -> Result<std::shared_ptr<Function>> {
        auto entry = f(constants);
        // The factory's error code is kept, and the function name is put in front of its message.
        if (!entry)
            return Error{entry.error().code, "shader library: " + std::string(name) + ": " + entry.error().message};
        // The entry's type picks the variant alternative, whose index functionType() casts to
        // FunctionType, so both must list the kinds in the same order.
        return std::make_shared<Function>(std::string(name), Function::Entry(*entry), constants);
    };
    return std::visit(make, factory);
}

// The constructors act on the default library and keep nothing in the object, so a registration
// outlasts the object that made it.
ShaderRegistration::ShaderRegistration(std::string name, VertexFactory factory) {
    Library::defaultLibrary()->addVertexFunction(std::move(name), std::move(factory));
}
ShaderRegistration::ShaderRegistration(std::string name, FragmentFactory factory) {
    Library::defaultLibrary()->addFragmentFunction(std::move(name), std::move(factory));
}
ShaderRegistration::ShaderRegistration(std::string name, KernelFactory factory) {
    Library::defaultLibrary()->addKernelFunction(std::move(name), std::move(factory));
}
ShaderRegistration::ShaderRegistration(std::string name, VertexFunction function) {
    Library::defaultLibrary()->addVertexFunction(std::move(name), function);
}
ShaderRegistration::ShaderRegistration(std::string name, FragmentFunction function) {
    Library::defaultLibrary()->addFragmentFunction(std::move(name), function);
}
ShaderRegistration::ShaderRegistration(std::string name, KernelFunction function) {
    Library::defaultLibrary()->addKernelFunction(std::move(name), function);
}

}  // namespace pemlark::gpu
