// Texture creation from pool memory, placeholders, partial textures, memory estimates, unloading
// and getAndCaptureTexture. Reading files is in TextureLoader+EngineTextureFile.cpp and
// TextureLoader+Image.cpp.
#include "engine/gpu/TextureLoader.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/ResourceStreamingTask.hpp"
#include "engine/gpu/GPUTexturePool.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/PooledMemoryReservation.hpp"
#include "engine/gpu/Texture.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/Texture.hpp"

namespace pemlark {

// The base class gets the message for handles of the wrong kind. The pool is created here for the
// one device and shared, so others may keep it beyond the loader.
TextureLoader::TextureLoader(GraphicsDevice& device)
    : TypedResourceLoader("TextureLoader: the handle is not a sized texture handle"),
      mGpuTexturePool(std::make_shared<GPUTexturePool>(device)) {}

TextureLoader::~TextureLoader() = default;

std::shared_ptr<MemoryResourcePool> TextureLoader::memoryResourcePool() const { return mGpuTexturePool; }

// The pool decides what counts as a sized handle; its empty answer for the others is turned into a
// fatal error here, so callers can use the result unchecked.
TextureDescriptor TextureLoader::descriptorOf(const TextureResourceHandle& handle) {
    const std::optional<TextureDescriptor> descriptor = GPUTexturePool::descriptorOf(handle);
    if (!descriptor)
        fatalError("TextureLoader: the handle is not a sized texture handle");
    return *descriptor;
}

int64_t TextureLoader::getRequiredMemory(const TextureResourceHandle& handle) const {
    const SizedTextureHandle* sized = handle.sizedHandle();
    if (!sized)
        fatalError("TextureLoader: the handle is not a sized texture handle");
    // Only size and pixel format enter this descriptor, not the handle's mipmap setting. A 1000 ×
    // 500 texture at 4 bytes per pixel needs 2,000,000 bytes, and getRequiredMemoryForLoading then
    // answers 8,000,000.
    return TextureDescriptor::create(sized->size(), sized->pixelFormat()).sizeInBytes();
}

int64_t TextureLoader::getRequiredMemoryForLoading(const TextureResourceHandle& handle) const {
    return 4 * getRequiredMemory(handle);
}

// reserved is the pool's key for memory set aside earlier, by reserve or by reuse, and get
// exchanges it for the GPU texture that the new Texture then owns. The unload policy is a default:
// createVideoTexture and createPartial replace it afterwards.
std::shared_ptr<Texture> TextureLoader::create(const TextureDescriptor& descriptor, int64_t reserved,
                                               std::optional<GUID> newId) {
    (void)descriptor;  // the reserved memory was made for it
    GPUTexture memory = mGpuTexturePool->get(reserved);
    auto texture = std::make_shared<Texture>(newId ? std::move(*newId) : GUID(), std::move(memory));
    texture->setReleasePolicy(ResourceReleasePolicy::unload);
    return texture;
}

std::shared_ptr<Texture> TextureLoader::createVideoTexture(const TextureDescriptor& descriptor) {
    const std::optional<int64_t> reserved = mGpuTexturePool->reserve(descriptor);
    // A full pool is an ordinary outcome for a video frame, so the caller gets null here, where
    // textureForHandle would end the program.
    if (!reserved)
        return nullptr;
    std::shared_ptr<Texture> texture = create(descriptor, *reserved);
    texture->setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
    return texture;
}

// Passing reusedMemory means that the caller already holds a reservation fitting the handle's
// descriptor; only without one is the pool asked. The texture takes the handle's id, so it is the
// resource the handle refers to.
std::shared_ptr<Texture> TextureLoader::textureForHandle(const TextureResourceHandle& handle,
                                                         std::optional<int64_t> reusedMemory) {
    const TextureDescriptor descriptor = descriptorOf(handle);
    if (!reusedMemory) {
        reusedMemory = mGpuTexturePool->reserve(descriptor);
        if (!reusedMemory)
            fatalError("Failed to create texture!");
    }
    return create(descriptor, *reusedMemory, handle.id());
}

void TextureLoader::fillWithPlaceholderColor(Texture& texture) {
    // Opaque magenta in the texture's own format (FF 00 FF FF for bgra8).
    const gpu::PixelFormat format = texture.mtlTexture()->pixelFormat();
    const Int2 size = texture.size();
    const size_t bpp = gpu::bytesPerPixel(format);
    // One texel is encoded once and then copied over the whole buffer, which works for each texel
    // size alike. A 2 × 2 texture at 4 bytes per texel gives 16 bytes, filled at offsets 0, 4, 8
    // and 12.
    std::vector<std::byte> pixel(bpp);
    gpu::writeTexel(format, gpu::Rgba{1, 0, 1, 1}, pixel.data());
    std::vector<std::byte> pixels(size_t(size.x * size.y) * bpp);
    for (size_t i = 0; i < pixels.size(); i += bpp)
        std::copy(pixel.begin(), pixel.end(), pixels.begin() + std::ptrdiff_t(i));
    Texture::write(pixels, texture, std::nullopt, 0);
}

std::shared_ptr<Resource> TextureLoader::createPlaceholder(const TextureResourceHandle& handle,
                                                           std::optional<int64_t> reusedMemory) {
    std::shared_ptr<Texture> texture = textureForHandle(handle, reusedMemory);
    texture->setReleasePolicy(ResourceReleasePolicy::unload);
    fillWithPlaceholderColor(*texture);
    // Dated as a placeholder, modified no later than persisted: the magenta is never written
    // over a file that could not be read (and may be recovered) until the texture is changed.
    texture->setLastModifiedDate(RESOURCE_PLACEHOLDER_DATE);
    texture->setLastPersistedDate(RESOURCE_PLACEHOLDER_DATE);
    return texture;
}

std::optional<PartialResource> TextureLoader::createPartial(const std::shared_ptr<const TextureResourceHandle>& handle,
                                                            std::optional<int64_t> reusedMemory) {
    const std::shared_ptr<ResourceManager> manager = resourceManager();
    if (!manager)
        fatalError("TextureLoader::createPartial: no resource manager");
    // The path is looked up before a texture is made, so an unknown resource takes no pool memory
    // and any reusedMemory stays unused.
    std::optional<std::filesystem::path> path = manager->persistentReadPath(*handle);
    if (!path)
        return std::nullopt;
    std::shared_ptr<Texture> texture = textureForHandle(*handle, reusedMemory);
    texture->setReleasePolicy(ResourceReleasePolicy::cache);
    // Both dates come from one reading of the clock, so the texture does not count as modified
    // after it was persisted. Two readings could differ and make a freshly loaded texture look
    // changed.
    const Date now = Date::now();
    texture->setLastModifiedDate(now);
    texture->setLastPersistedDate(now);

    // The task shares the texture that is returned below, so the pixels appear in the object the
    // caller already holds. The closure keeps handle and texture alive but the manager only
    // weakly; if the manager is gone when the file has been read, the pixels stay as they were.
    auto task = std::make_shared<ResourceLoadingTask>(
        handle, manager,
        [weak = std::weak_ptr<ResourceManager>(manager), handle, texture,
         path = std::move(*path)](const ResourceLoadingTask::Context& context) {
            Result<std::vector<std::byte>> bytes = readFileCoordinated(path);
            if (!bytes) {
                fillWithPlaceholderColor(*texture);
            } else if (const std::shared_ptr<ResourceManager> manager = weak.lock()) {
                // The loader is fetched from the manager when the task runs, so the closure needs
                // no pointer to this loader. The texture goes in as the existing resource and is
                // filled in place, which is why the returned pointer can be dropped.
                if (const std::shared_ptr<ResourceLoader> loader = manager->getLoader(ResourceType::texture))
                    (void)loader->create(*bytes, *handle, texture, std::nullopt);
            }
            // Reached on every path, including a failed read and a vanished manager, so the task
            // is reported complete whatever happened to the pixels.
            ResourceManager::completeLoadingTask(context, true, true);
        });
    return PartialResource{texture, task};
}

// Takes a plain Resource because the base interface does, but only a Texture is accepted. Just the
// GPU memory goes back to the pool; the Texture object itself stays with its owners.
bool TextureLoader::unload(Resource& resource) {
    auto* texture = dynamic_cast<Texture*>(&resource);
    if (!texture)
        fatalError("TextureLoader::unload: the resource is not a texture");
    return mGpuTexturePool->release(texture->gpuTexture());
}

std::shared_ptr<Texture> getAndCaptureTexture(ResourceManager& manager, const TextureDescriptor& descriptor,
                                              const std::any& cgContextCacheKey, std::optional<GUID> newId) {
    // Held until the function returns, so reserving memory, creating the texture and inserting it
    // form one step for other users of the maps. reservePooledMemory and
    // insertAndCaptureAssumingLock both rely on this lock being held.
    ResourceManager::MapLock lock(manager);
    // The cast also gives null when a loader of another class is registered for textures, so that
    // case ends the program just like a missing loader.
    const auto loader = std::dynamic_pointer_cast<TextureLoader>(manager.getLoader(ResourceType::texture));
    if (!loader)
        fatalError("getAndCaptureTexture: no texture loader is registered");
    GPUTexturePool& pool = *loader->gpuTexturePool();
    // The first callback looks for memory of a matching earlier texture, the second asks the pool
    // for new memory. Both capture by reference, which holds because they are used during this
    // call only.
    const std::optional<int64_t> memory = reservePooledMemory(
        manager, lock, descriptor.sizeInBytes(), ResourceType::texture,
        [&] { return pool.tryReuseMemory(descriptor, cgContextCacheKey); }, [&] { return pool.reserve(descriptor); });
    if (!memory) fatalError("Failed to allocate texture!");
    std::shared_ptr<Texture> texture = loader->create(descriptor, *memory, std::move(newId));
    // Inserting and capturing happen together under the lock, so the new texture is never in the
    // map without the caller's capture.
    manager.insertAndCaptureAssumingLock(lock, texture);
    return texture;
}

}  // namespace pemlark
