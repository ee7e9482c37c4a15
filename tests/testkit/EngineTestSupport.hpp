#pragma once
// The Engine tests' fixture. The documents, data, cache, config and temporary folders of the whole
// test binary are redirected into one temporary folder before the first test runs (the folders
// are worked out once per process); each test starts with them empty and gets a fresh Engine.
#include "tests/testkit/BlobResource.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/root/Engine.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace pemlark::test {

// The folder the environment variables point into.
const std::filesystem::path& engineTestRoot();

// Runs the main queue until the engine's thumbnail refresh in progress, if any, has ended: a
// refresh suspended in the background would otherwise resume after the engine is gone. False
// after the limit.
bool finishThumbnailRefresh(const Engine& engine);

struct EngineFixture : ::testing::Test {
    std::shared_ptr<Engine> engine;

    void SetUp() override;
    void TearDown() override;
};

}  // namespace pemlark::test
