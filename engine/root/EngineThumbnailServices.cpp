#include "engine/root/EngineThumbnailServices.hpp"

#include "engine/root/Engine.hpp"

namespace pemlark {

const std::shared_ptr<ResourceManager>& EngineThumbnailServices::resourceManager() const {
    return mEngine.resourceManager();
}

}  // namespace pemlark
