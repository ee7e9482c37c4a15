#pragma once
// What the tests of the project resources share: handles and owners by name, and the check of the
// registry's invariants.
#include "engine/model/project/ProjectResources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace pemlark::test {

inline TextureHandle textureNamed(const char* id, Int2 size = {8, 8}) {
    return TextureHandle(GUID(id), size, TexturePixelFormat::bgra8);
}
inline SharedTexture sharedNamed(const char* id, IntRect area = {0, 0, 8, 8}) {
    return SharedTexture{textureNamed(id), area};
}
inline SharedTexture::Owner layerOwner(const char* id) {
    return {SharedTexture::Owner::OwnerType::layer, GUID(id)};
}

// Invariants that hold between registry operations: every held texture is registered and no
// other; an owners entry exactly for textures of two or more owners, listing them once each; one
// content area per texture.
inline void expectRegistryInvariants(const ProjectResources& resources) {
    const auto shared = resources.sharedTextures.value();
    std::map<std::string, std::vector<SharedTexture::Owner>> holders;
    std::map<std::string, IntRect> areas;
    std::unordered_set<TextureHandle> held;
    for (const auto& [owner, texture] : shared) {
        holders[texture.id().text()].push_back(owner);
        held.insert(texture.texture);
        const auto [area, fresh] = areas.emplace(texture.id().text(), texture.contentArea);
        EXPECT_TRUE(fresh || area->second == texture.contentArea) << "content areas of " << texture.id().text();
    }
    EXPECT_EQ(resources.textures.value(), held);
    for (const auto& [texture, owners] : holders) {
        const auto entry = resources.sharedTextureOwners.find(GUID(texture));
        if (owners.size() < 2) {
            EXPECT_EQ(entry, resources.sharedTextureOwners.end()) << "a uniquely owned texture is listed: " << texture;
            continue;
        }
        ASSERT_NE(entry, resources.sharedTextureOwners.end()) << "a shared texture is not listed: " << texture;
        std::vector<SharedTexture::Owner> listed = entry->second;
        EXPECT_EQ(listed.size(), owners.size()) << texture;
        for (const auto& owner : owners)
            EXPECT_EQ(std::count(listed.begin(), listed.end(), owner), 1) << texture << " " << owner.layer.text();
    }
    for (const auto& [texture, owners] : resources.sharedTextureOwners)
        EXPECT_TRUE(holders.contains(texture.text())) << "an owners entry of a texture nobody holds: " << texture.text();
}

}  // namespace pemlark::test
