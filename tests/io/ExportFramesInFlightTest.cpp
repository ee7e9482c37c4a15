// The frames an export keeps in flight: items taken in the order they were recorded, each with the
// picture its own render left (or none), a take that fails ending the recording, and how many
// frames of a size render at once.
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportFramesInFlight.hpp"
#include "engine/io/export/ExportQueue.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/io/ExportTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace pemlark::exporttest {
namespace {

// Item k clears its target to blue k (every third item renders nothing); each take reads the
// first pixel of its texture on the export queue. The take of failAt answers false.
class CountingFrames final : public ExportFrameWork {
public:
    CountingFrames(int64_t count, int64_t failAt) : mCount(count), mFailAt(failAt) {}

    std::optional<bool> recordNext(RenderQueue& queue, const std::shared_ptr<Texture>& target, size_t slot) override {
        if (mRecorded >= mCount) return std::nullopt;
        EXPECT_LT(slot, EXPORT_FRAME_SLOTS);
        const int64_t k = mRecorded++;
        if (k % 3 == 2) return false;
        queue.push({BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(target, gpu::LoadAction::clear)),
                    ClearColorNode(RGBAColor(RGBColor(0, 0, float(k) / 255), 1)), EndDisplaySegmentNode()});
        return true;
    }

    dispatch::Continuation<bool> takeNext(std::shared_ptr<Texture> rendered, size_t) override {
        const int64_t k = mTakenCount++;
        return onExportQueue([this, k, rendered] {
            const int blue = rendered ? int(Texture::getPixelData(*rendered, std::nullopt, 0)[0]) : -1;
            std::lock_guard lock(mutex);
            taken.emplace_back(k, blue);
            return k != mFailAt;
        });
    }

    std::mutex mutex;
    std::vector<std::pair<int64_t, int>> taken;  // item, blue of its texture (-1: none)
    int64_t mRecorded = 0;

private:
    int64_t mCount, mFailAt;
    int64_t mTakenCount = 0;
};

class ExportFramesInFlightTest : public ExportFixture {
protected:
    std::shared_ptr<bool> run(const std::shared_ptr<CountingFrames>& work) {
        auto ok = std::make_shared<bool>(false);
        const dispatch::MainTask task = renderExportFramesInFlight(work, engine, {W, H}, ok);
        while (!task.isDone())
            if (dispatch::drainMainQueue() == 0) std::this_thread::yield();
        return ok;
    }
};

TEST_F(ExportFramesInFlightTest, ItemsAreTakenInRecordingOrderWithTheirOwnPictures) {
    const auto work = std::make_shared<CountingFrames>(40, -1);
    EXPECT_TRUE(*run(work));
    ASSERT_EQ(work->taken.size(), 40u);
    for (int64_t k = 0; k < 40; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(work->taken[size_t(k)].first, k);
        EXPECT_EQ(work->taken[size_t(k)].second, k % 3 == 2 ? -1 : int(k));
    }
}

// The takes handed on before the failure was known still run, in order; nothing is handed on or
// recorded past the frames then in flight.
TEST_F(ExportFramesInFlightTest, AFailedTakeEndsTheRecordingAndTheTakes) {
    const auto work = std::make_shared<CountingFrames>(60, 7);
    EXPECT_FALSE(*run(work));
    ASSERT_GE(work->taken.size(), 8u);
    for (size_t k = 0; k < work->taken.size(); ++k) EXPECT_EQ(work->taken[k].first, int64_t(k));
    EXPECT_LE(work->taken.back().first, 7 + int64_t(EXPORT_FRAMES_TAKING) + 1);
    EXPECT_LE(work->mRecorded, 8 + int64_t(EXPORT_FRAME_SLOTS));
}

TEST(ExportFramesRendering, LargeFramesRenderFewerAtOnce) {
    const size_t cpus = dispatch::allowedCpuCount();
    struct Case {
        const char* label;
        Resolution size;
        size_t expected;
    };
    const Case cases[] = {
        {"small", {64, 48}, std::min<size_t>(cpus, EXPORT_FRAMES_RENDERING)},
        {"full HD", {1920, 1080}, std::min<size_t>(cpus, EXPORT_FRAMES_RENDERING)},
        {"ultra HD: two in the budget", {3840, 2160}, std::min<size_t>(cpus, 2)},
        {"a little larger: one", {3840, 2200}, 1},
        {"beyond the budget alone", {16384, 16384}, 1},
        {"no pixels", {0, 0}, std::min<size_t>(cpus, EXPORT_FRAMES_RENDERING)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(exportFramesRendering(c.size), c.expected);
    }
}

}  // namespace
}  // namespace pemlark::exporttest
