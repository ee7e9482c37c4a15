/*
 * Checks thumbnail handles, resources and loaders first as plain values and then through a running
 * engine that writes files. A handle gives an id and a kind, a resource is built from the handle
 * and hands back one with the same id, and the loader of a stored kind turns a filled resource
 * into PNG bytes. The storage tests file a thumbnail with the resource manager, release it, clear
 * the cache and wait for the writes before they look at the disk.
 */
#include "engine/brush/BrushManager.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/thumbnails/ThumbnailKeys.hpp"
#include "engine/thumbnails/ThumbnailLoaders.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "platform/image/SharedImage.hpp"
#include "tests/thumbnails/ThumbnailTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {
namespace {

using thumbnailtest::isValidPNG;
using thumbnailtest::solidImage;

const GUID OWNER("owner-7");
const GUID CLIP("clip-3");
const GUID PROJECT("project-1");

ResourceHandlePtr sound(const char* id) { return std::make_shared<AudioClipHandle>(GUID(id), AudioFileType::wav); }

// Every kind's id rule, and the file the resolvers give it in a listed project (none for what is
// never stored).
struct IdCase {
    const char* name;
    ResourceHandlePtr handle;
    std::string id;
};

// Layer, clip, brush texture and brush thumbnails of one owner share the text owner-7-thumb, so an
// id's text alone does not tell the kind. Frame 0 of a drawing adds no number, but marker 0 adds
// -mrk-0, because a clip without a marker is a separate case. A negative frame keeps its sign,
// hence the double dash in owner-7-tmbimg--2.
TEST(ThumbnailIds, EachKindSuffixesItsOwnersId) {
    const auto audioSource = sound("sound-2");
    const IdCase cases[] = {
        {"layer", std::make_shared<LayerThumbnailHandle>(LayerThumbnail::handle(OWNER, CLIP, PROJECT)), "owner-7-thumb"},
        {"drawing at 0",
         std::make_shared<DrawingThumbnailImageHandle>(DrawingThumbnailImage::handle(OWNER, 0, CLIP, PROJECT)),
         "owner-7-tmbimg"},
        {"drawing at 3",
         std::make_shared<DrawingThumbnailImageHandle>(DrawingThumbnailImage::handle(OWNER, 3, CLIP, PROJECT)),
         "owner-7-tmbimg-3"},
        {"drawing at -2",
         std::make_shared<DrawingThumbnailImageHandle>(DrawingThumbnailImage::handle(OWNER, -2, CLIP, PROJECT)),
         "owner-7-tmbimg--2"},
        {"clip", std::make_shared<ClipThumbnailHandle>(ClipThumbnail::handle(OWNER, PROJECT)), "owner-7-thumb"},
        {"marker at 0", std::make_shared<ClipThumbnailHandle>(ClipThumbnail::handle(OWNER, PROJECT, 0)),
         "owner-7-thumb-mrk-0"},
        {"marker at 12", std::make_shared<ClipThumbnailHandle>(ClipThumbnail::handle(OWNER, PROJECT, 12)),
         "owner-7-thumb-mrk-12"},
        {"audio segment",
         std::make_shared<AudioLayerSegmentThumbnailHandle>(AudioLayerSegmentThumbnail::handleForThumbnail(audioSource, 4)),
         "sound-2-thmb-seg:4"},
        {"brush texture", std::make_shared<BrushTextureThumbnailHandle>(BrushTextureThumbnail::handle(OWNER)),
         "owner-7-thumb"},
        {"brush", std::make_shared<BrushThumbnailHandle>(BrushThumbnail::handle(OWNER)), "owner-7-thumb"},
    };
    for (const IdCase& c : cases) EXPECT_EQ(c.handle->id().text(), c.id) << c.name;
}

TEST(ThumbnailHandles, EqualityAndHashing) {
    const ClipThumbnailHandle own = ClipThumbnail::handle(CLIP, PROJECT);
    // Marker 0 is a value and not the absence of one: it must differ from the handle made without
    // a marker in equality, id and hash.
    const ClipThumbnailHandle markerAt0 = ClipThumbnail::handle(CLIP, PROJECT, 0);
    // Same clip, project and id as own; the last argument makes the two unequal, and the id takes
    // no account of it.
    const ClipThumbnailHandle notRendering(CLIP, PROJECT, own.id(), std::nullopt, false);
    EXPECT_NE(own, markerAt0);
    EXPECT_NE(own.id(), markerAt0.id());
    EXPECT_NE(own.hash(), markerAt0.hash());
    EXPECT_NE(own, notRendering);
    EXPECT_EQ(own.id(), notRendering.id()) << "one resource for both";
    EXPECT_EQ(own, ClipThumbnail::handle(CLIP, PROJECT));
    EXPECT_EQ(own.hash(), ClipThumbnail::handle(CLIP, PROJECT).hash());

    const LayerThumbnailHandle layer = LayerThumbnail::handle(OWNER, CLIP, PROJECT);
    // The project counts in equality but is left out of the id, so equal ids do not mean equal
    // handles.
    const LayerThumbnailHandle elsewhere = LayerThumbnail::handle(OWNER, CLIP, GUID("project-2"));
    EXPECT_NE(layer, elsewhere);
    EXPECT_EQ(layer.id(), elsewhere.id());
    EXPECT_EQ(layer.hash(), LayerThumbnail::handle(OWNER, CLIP, PROJECT).hash());

    EXPECT_EQ(BrushThumbnail::handle(OWNER), BrushThumbnail::handle(OWNER));
    EXPECT_NE(BrushThumbnail::handle(OWNER), BrushThumbnail::handle(CLIP));
    EXPECT_EQ(BrushTextureThumbnail::handle(OWNER).hash(), BrushTextureThumbnail::handle(OWNER).hash());
    // Same id text, another kind: the type enters the hash.
    EXPECT_NE(BrushTextureThumbnail::handle(OWNER).hash(), BrushThumbnail::handle(OWNER).hash());

    // The first and third entries are equal, so the set keeps two of the three. That needs the
    // hash and the equality to agree, and the equality to count the last number.
    const std::unordered_set<DrawingOrTimelineGroupThumbnailHandle> keys{
        {PROJECT, CLIP, OWNER, 0}, {PROJECT, CLIP, OWNER, 1}, {PROJECT, CLIP, OWNER, 0}};
    EXPECT_EQ(keys.size(), 2u);
}

TEST(ThumbnailHandles, AudioRequestsCompareTheirNumbersAsNumbers) {
    const auto clip = sound("sound-2");
    // Another object with the same id, so the first row is equal only if clips are compared by id
    // and not by pointer.
    const auto sameIdOtherObject = sound("sound-2");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        AudioLayerSegmentThumbnailRequest a, b;
        bool equal;
    };
    // After the clip come the segment, the frame rate and the width. Zero and minus zero differ in
    // their bits yet compare equal, while NaN differs from itself, so a bytewise comparison would
    // fail the two zero rows and the NaN row.
    const Case cases[] = {
        {"same values", {clip, 1, 24, 10}, {sameIdOtherObject, 1, 24, 10}, true},
        {"fps 0 and -0", {clip, 1, 0.0f, 10}, {clip, 1, -0.0f, 10}, true},
        {"width 0 and -0", {clip, 1, 24, 0.0}, {clip, 1, 24, -0.0}, true},
        {"other fps", {clip, 1, 24, 10}, {clip, 1, 25, 10}, false},
        {"other width", {clip, 1, 24, 10}, {clip, 1, 24, 10.5}, false},
        {"other segment", {clip, 1, 24, 10}, {clip, 2, 24, 10}, false},
        {"other clip", {clip, 1, 24, 10}, {sound("sound-3"), 1, 24, 10}, false},
        {"NaN width", {clip, 1, 24, nan}, {clip, 1, 24, nan}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Equal requests must hash alike, so the hash has to give 0 and -0 one value. Unequal ones
        // may collide, so nothing is asked of them.
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash()) << c.name;
        }
        // Whatever the frame rate and zoom, one resource per clip and segment.
        EXPECT_EQ(AudioLayerSegmentThumbnail::handleForThumbnail(c.a.clipHandle, c.a.segment).id() ==
                      AudioLayerSegmentThumbnail::handleForThumbnail(c.b.clipHandle, c.b.segment).id(),
                  c.a.clipHandle->id() == c.b.clipHandle->id() && c.a.segment == c.b.segment)
            << c.name;
    }
}

// A new thumbnail: modified now, never persisted, no image, the kind's figure and policy; its
// handle names it again.
template <class R, class H>
void expectFresh(const R& resource, const H& handle, int64_t figure, ResourceReleasePolicy policy) {
    EXPECT_EQ(resource.type(), R::TYPE);
    EXPECT_EQ(resource.id(), handle.id());
    EXPECT_EQ(resource.sizeInBytes(), figure);
    EXPECT_EQ(R::SIZE_IN_BYTES, figure);
    EXPECT_EQ(resource.releasePolicy(), policy);
    EXPECT_FALSE(resource.lastPersistedDate());
    EXPECT_LE(std::abs(resource.lastModifiedDate().timeIntervalSince1970 - Date::now().timeIntervalSince1970), 5.0);
    EXPECT_FALSE(resource.image());
    const auto back = std::dynamic_pointer_cast<const H>(resource.getHandle());
    // A failed ASSERT leaves this helper only and keeps the null pointer from being read below;
    // the calling test carries on.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id(), handle.id());
    EXPECT_EQ(back->type(), R::TYPE);
}

TEST(ThumbnailResources, FreshResourcesAndTheirHandles) {
    using P = ResourceReleasePolicy;
    const LayerThumbnailHandle layer = LayerThumbnail::handle(OWNER, CLIP, PROJECT);
    expectFresh(LayerThumbnail(layer), layer, 25'600, P::unload);
    // expectFresh compares ids, and a layer's id leaves out its clip and project, so the whole
    // handle is compared here.
    EXPECT_EQ(*std::dynamic_pointer_cast<const LayerThumbnailHandle>(LayerThumbnail(layer).getHandle()), layer);

    const DrawingThumbnailImageHandle drawing = DrawingThumbnailImage::handle(OWNER, 5, CLIP, PROJECT);
    const DrawingThumbnailImage drawingImage(drawing);
    expectFresh(drawingImage, drawing, 72'000, P::cache);
    EXPECT_EQ(drawingImage.handle().id().text(), "owner-7-tmbimg-5");
    EXPECT_EQ(drawingImage.handle().localFrame, 5);

    // If the resource took marker 0 for no marker, the handle it gives back would have the id
    // clip-3-thumb instead of clip-3-thumb-mrk-0, and the check would fail.
    const ClipThumbnailHandle marker = ClipThumbnail::handle(CLIP, PROJECT, 0);
    expectFresh(ClipThumbnail(marker), marker, 1'440'000, P::cache);
    // Asked for without rendering, the resource still answers with a rendering handle.
    const ClipThumbnail asked(ClipThumbnailHandle(CLIP, PROJECT, GUID("clip-3-thumb"), std::nullopt, false));
    EXPECT_EQ(*std::dynamic_pointer_cast<const ClipThumbnailHandle>(asked.getHandle()),
              ClipThumbnail::handle(CLIP, PROJECT));

    const auto source = sound("sound-2");
    const AudioLayerSegmentThumbnailHandle segment = AudioLayerSegmentThumbnail::handleForThumbnail(source, 9);
    const AudioLayerSegmentThumbnail strip(segment);
    expectFresh(strip, segment, 128'000, P::cache);
    EXPECT_EQ(strip.segment(), 9);
    EXPECT_EQ(strip.clipHandle()->id(), source->id());

    const BrushTextureThumbnailHandle chip = BrushTextureThumbnail::handle(OWNER);
    expectFresh(BrushTextureThumbnail(chip), chip, 70'000, P::unload);
    const BrushThumbnailHandle brush = BrushThumbnail::handle(OWNER);
    expectFresh(BrushThumbnail(brush), brush, 320'000, P::cache);
    EXPECT_EQ(*std::dynamic_pointer_cast<const BrushThumbnailHandle>(BrushThumbnail(brush).getHandle()), brush);
}

TEST(ThumbnailLoaders, FiguresAndSerialising) {
    const BrushThumbnailHandle brush = BrushThumbnail::handle(OWNER);
    const LayerThumbnailHandle layer = LayerThumbnail::handle(OWNER, CLIP, PROJECT);
    LayerThumbnailLoader layers;
    BrushThumbnailLoader brushes;
    AudioLayerSegmentThumbnailLoader segments;
    // Any handle, of any kind, is sized by the loader's own figure.
    EXPECT_EQ(layers.getRequiredMemory(layer), 25'600);
    EXPECT_EQ(layers.getRequiredMemory(brush), 25'600);
    EXPECT_EQ(segments.getRequiredMemory(layer), 128'000);
    EXPECT_EQ(BrushTextureThumbnailLoader().getRequiredMemory(brush), 70'000);
    EXPECT_TRUE(layers.canSerialize());
    EXPECT_FALSE(segments.canSerialize());
    EXPECT_EQ(ClipThumbnailLoader().type(), ResourceType::clipThumbnail);
    EXPECT_EQ(DrawingThumbnailImageLoader().type(), ResourceType::drawingThumbnailImage);

    // The same thumbnail is tried without an image and then with one. Without one serialize fails
    // while hasContentToWrite is false, which lets a caller tell an undrawn thumbnail from a
    // failed write.
    LayerThumbnail thumbnail(layer);
    EXPECT_FALSE(layers.serialize(thumbnail)) << "no image yet";
    EXPECT_FALSE(layers.hasContentToWrite(thumbnail)) << "nothing to write, no failure to report";
    thumbnail.setImage(solidImage(6, 4, 10, 20, 30));
    EXPECT_TRUE(layers.hasContentToWrite(thumbnail));
    // The thumbnail has an image by now, so the refusal comes from its kind and not from missing
    // content.
    EXPECT_FALSE(brushes.serialize(thumbnail)) << "another kind";
    const Result<std::vector<std::byte>> png = layers.serialize(thumbnail);
    ASSERT_TRUE(png);
    const auto back = image::SharedImage::decode(*png);
    ASSERT_TRUE(back);
    // PNG loses nothing and the picture is opaque, so the decoded bytes must match exactly; a
    // premultiplied translucent colour could be rounded on the way.
    EXPECT_EQ((*back)->pixels().pixels, thumbnail.image()->pixels().pixels);

    AudioLayerSegmentThumbnail strip(
        AudioLayerSegmentThumbnail::handleForThumbnail(sound("s"), 0));
    // Filled on purpose, so that the failure below cannot be put down to a missing image.
    strip.setImage(AudioLayerSegmentThumbnailImage{solidImage(4, 4, 1, 2, 3), 24, 10});
    EXPECT_FALSE(segments.serialize(strip));
}

class ThumbnailStorage : public thumbnailtest::ThumbnailsFixture {
protected:
    // Files the thumbnail, filled, with the manager as a pipeline does, and releases it.
    void insertAndRelease(const std::shared_ptr<Resource>& thumbnail) {
        {
            // The reservation and the insertion are made under one lock, which
            // insertAndCaptureAssumingLock expects its caller to hold. The inner block ends the
            // lock before release is called.
            ResourceManager::MapLock lock(resources());
            resources().reserveMemory(thumbnail->sizeInBytes(), 0, thumbnail->type(), true, {});
            resources().insertAndCaptureAssumingLock(lock, thumbnail);
        }
        // Gives back the capture taken at insertion. The caller's own pointer still keeps the
        // object readable, which the tests use to check its dates.
        resources().release(*thumbnail);
    }
};

// Each stored kind reaches its file through the resolvers and the loader, as a PNG the outside
// tools accept; the kinds never stored leave none.
TEST_F(ThumbnailStorage, ChangedThumbnailsAreWrittenWhereTheResolversSay) {
    const auto project = makeProject();
    const GUID& p = project->id();
    const GUID scene = project->scenes().at(0).id;
    const std::filesystem::path caches = FileIO::cachesDir();
    struct Case {
        const char* name;
        std::shared_ptr<Resource> thumbnail;
        std::optional<std::filesystem::path> file;
    };
    const auto layer = std::make_shared<LayerThumbnail>(LayerThumbnail::handle(OWNER, scene, p));
    const auto drawing0 = std::make_shared<DrawingThumbnailImage>(DrawingThumbnailImage::handle(OWNER, 0, scene, p));
    const auto drawing3 = std::make_shared<DrawingThumbnailImage>(DrawingThumbnailImage::handle(OWNER, 3, scene, p));
    const auto clip = std::make_shared<ClipThumbnail>(ClipThumbnail::handle(scene, p));
    const auto marker = std::make_shared<ClipThumbnail>(ClipThumbnail::handle(scene, p, 0));
    const auto chip = std::make_shared<BrushTextureThumbnail>(BrushTextureThumbnail::handle(OWNER));
    const auto brush = std::make_shared<BrushThumbnail>(BrushThumbnail::handle(OWNER));
    // File names follow their own rule and not the ids: frame 0 is owner-7-fr0.png though its id
    // has no number, and the clip's file drops -thumb. Layers and drawings go under the caches
    // folder, the clip under the project folder. Layer, brush texture and brush files share the
    // name owner-7.png, so their folders keep them apart.
    const Case cases[] = {
        {"layer", layer, caches / p.text() / "Thumbnails" / "Layers" / "owner-7.png"},
        {"drawing at 0", drawing0, caches / p.text() / "Thumbnails" / "Drawings" / "owner-7-fr0.png"},
        {"drawing at 3", drawing3, caches / p.text() / "Thumbnails" / "Drawings" / "owner-7-fr3.png"},
        {"clip", clip, ProjectPaths::projectFolderPath(p) / "Thumbnails" / (scene.text() + ".png")},
        {"marker", marker, std::nullopt},
        {"brush texture", chip, BrushManager::brushTextureThumbnailsDir() / "owner-7.png"},
        {"brush", brush, BrushManager::brushThumbnailsDir() / "owner-7.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resources().persistentWritePath(*c.thumbnail->getHandle()), c.file) << c.name;
        if (auto* t = dynamic_cast<ThumbnailResource<ThumbnailImage>*>(c.thumbnail.get()))
            t->setImage(solidImage(7, 5, 200, 100, 50));
        insertAndRelease(c.thumbnail);
    }
    // The cache kinds are written when evicted.
    resources().clearCache(std::nullopt);
    // Eviction starts writes that may still be running, so the files are read after this wait.
    waitForWrites();
    for (const Case& c : cases) {
        if (!c.file) continue;
        std::string size;
        EXPECT_TRUE(isValidPNG(*c.file, &size)) << c.name;
        // An uneven size would show width and height swapped; size stays empty if the check above
        // failed.
        EXPECT_EQ(size, "7x5") << c.name;
        EXPECT_TRUE(c.thumbnail->lastPersistedDate()) << c.name;
    }
    EXPECT_EQ(resources().captureCount(layer->id()), std::nullopt);
}

// Nor does it report a failed write: a thumbnail evicted before it was drawn is no error.
TEST_F(ThumbnailStorage, AThumbnailWithoutAnImageWritesNothing) {
    // The handler keeps its own share of the counter, so a late report cannot reach a dead
    // variable, and the atomic allows it to come from another thread.
    auto errors = std::make_shared<std::atomic<int>>(0);
    resources().setErrorHandler([errors](const Error&) { ++*errors; });
    // The brush kind has the cache policy, so clearCache is what evicts it and brings the undrawn
    // thumbnail to the point of writing.
    const auto brush = std::make_shared<BrushThumbnail>(BrushThumbnail::handle(OWNER));
    insertAndRelease(brush);
    resources().clearCache(std::nullopt);
    waitForWrites();
    // Removed after the wait, so that an error from a pending write would still have been counted.
    resources().setErrorHandler(nullptr);
    EXPECT_FALSE(std::filesystem::exists(BrushManager::brushThumbnailsDir() / "owner-7.png"));
    EXPECT_FALSE(brush->lastPersistedDate());
    EXPECT_EQ(errors->load(), 0);
}

}  // namespace
}  // namespace pemlark
