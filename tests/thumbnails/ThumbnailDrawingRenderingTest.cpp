// Drawing and timeline-group thumbnails, their delivery through the refresh task, and seeded runs
// of passes, requests, edits, loop ticks and cancellations.
#include "tests/thumbnails/ThumbnailRenderingTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::thumbnailrenderingtest {
namespace {

// With a last keyframe at 12, local frames up to 12 stand for themselves and 13 or 40 both fold to
// 12, as nothing changes after it. A loop keeps 40 as 40, and without keyframes every frame is
// frame 0.
TEST_F(DrawingThumbnails, FramesPastTheLastKeyframeShowItUnlessACurveLoops) {
    struct Case {
        const char* label;
        std::vector<int64_t> keyframes;
        bool loops;
        int64_t localFrame, canonical;
    };
    const Case cases[] = {
        {"before the last keyframe", {0, 12}, false, 5, 5},
        {"at it", {0, 12}, false, 12, 12},
        {"just past it", {0, 12}, false, 13, 12},
        {"far past it", {0, 12}, false, 40, 12},
        {"ending in a loop", {0, 12}, true, 40, 40},
        {"no keyframes", {}, false, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // keyframeRotationAt runs only for a non-empty list, so the case without keyframes depends
        // on this reset to lose those of the case before.
        box->keyframes.reset();
        if (!c.keyframes.empty()) keyframeRotationAt(c.keyframes, c.loops);
        EXPECT_EQ(ThumbnailManager::canonicalDrawingFrame(*drawing, c.localFrame, *clip, project->id(),
                                                          engine->animationClips().get(), &resources()),
                  c.canonical);
    }
    // The effects' keyframes count too.
    box->keyframes.reset();
    // The effect is a layer of its own in the clip and the box names it only by id, so
    // lastKeyframe needs the clip to find it. With the box's own keyframes gone, 20 can come from
    // nowhere else.
    auto effect = std::make_shared<test::ProbeEffect>(GUID("fx"));
    effect->keyframes.emplace();
    KeyframeChannelData channel;
    channel.insertKeyframe(20, EasingCurve{}, KeyframeSingleValue{1.0f}, 0);
    effect->keyframes->data[KeyframeChannel::channel("amount")] = channel;
    clip->layers.add(effect);
    box->effects = std::vector<GUID>{effect->id()};
    EXPECT_EQ(ThumbnailManager::lastKeyframe(*box, *clip).frame, 20);
}

// Keyframes at 0 and 1 make frame 1 the last canonical one, so the four keys need two pictures:
// one for key 0 and one for keys 1, 13 and 40.
TEST_F(DrawingThumbnails, KeysSharingACanonicalFrameShareOnePictureAndAllHearOneRender) {
    keyframeRotationAt({0, 1}, false);
    drawing->end = 60;  // long enough for every key
    auto heardDrawings = std::make_shared<thumbnailtest::Heard>();
    manager->drawingThumbnails.beginDefiningActiveThumbnails();
    for (const int64_t f : {0, 1, 13, 40})
        manager->drawingThumbnails.defineActiveThumbnail(
            drawingKey(f), thumbnailtest::listener<ThumbnailManager::DrawingThumbnails>(heardDrawings));
    manager->endDefiningActiveDrawingThumbnails();
    // Drops whatever the defining pass told the listeners, so that the counts below come from the
    // refreshes alone.
    heardDrawings->states.clear();
    heardDrawings->thumbnails.clear();

    // Frames 1, 13 and 40 show canonical frame 1; 13 draws it, 40 then finds it and both hear.
    refreshDrawing(drawingKey(13));
    // Only key 13 hears this render, since an entry is told about a picture once it holds it. The
    // next refresh brings in key 40 and two hear, and the one for key 1 makes it three.
    ASSERT_EQ(heardDrawings->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
    const auto picture = std::dynamic_pointer_cast<DrawingThumbnailImage>(heardDrawings->thumbnails[0]);
    ASSERT_TRUE(picture && picture->image());
    // The picture carries the canonical frame in both its local frame and its id, not the 13 that
    // was asked for; that is what lets key 40 find it.
    EXPECT_EQ(picture->localFrame(), 1);
    EXPECT_EQ(picture->id().text(), drawing->id().text() + "-tmbimg-1");
    // The box's 1000 × 250 world bounds fill 180 × 100 by width.
    EXPECT_EQ(picture->image()->width(), 180);
    // The scale is 180 / 1000 = 0.18, and 250 × 0.18 = 45 stays under the 100 pixels allowed for
    // the height.
    EXPECT_EQ(picture->image()->height(), 45);
    EXPECT_EQ(std::to_integer<int>(picture->image()->pixels().pixels[2]), 255);
    // drawnWith grows as the box is drawn, so an unchanged size after the next refresh shows that
    // key 40 was served without a new render.
    const size_t draws = box->drawnWith.size();
    heardDrawings->states.clear();
    heardDrawings->thumbnails.clear();
    refreshDrawing(drawingKey(40));
    EXPECT_EQ(heardDrawings->states, (std::vector<OnUpdateState>(2, OnUpdateState::refreshThumbnailCached)));
    EXPECT_EQ(box->drawnWith.size(), draws);

    // After an edit one render reaches all three keys that show the picture.
    const Date later{Date::now().timeIntervalSince1970 + 5};
    // The date lies five seconds ahead so that it is later than the render above even when the
    // test runs within one clock tick. Layer and clip are both moved, as an edit would move them.
    box->lastModifiedDate = later;
    clip->setLastModifiedDate(later);
    heardDrawings->states.clear();
    heardDrawings->thumbnails.clear();
    refreshDrawing(drawingKey(1));
    EXPECT_EQ(heardDrawings->states, (std::vector<OnUpdateState>(3, OnUpdateState::refreshThumbnailRendered)));
    // This compares pointers: the edit redraws the same resource object in place, so all three
    // entries go on sharing it.
    for (const auto& t : heardDrawings->thumbnails) EXPECT_EQ(t, picture);
    EXPECT_GT(box->drawnWith.size(), draws);
}

// In both cases the refresh still reports a finished render, with a thumbnail whose image is null.
// A listener therefore learns that the work is over even when there is nothing to show.
TEST_F(DrawingThumbnails, PlaceholderDrawingsAndFramesPastTheEndEndWithoutAPicture) {
    for (const bool placeholder : {true, false}) {
        SCOPED_TRACE(placeholder ? "only placeholders" : "past the drawing's end");
        auto heardDrawings = std::make_shared<thumbnailtest::Heard>();
        const GUID id(placeholder ? "placeholder-drawing" : "short-drawing");
        auto d = std::make_shared<AnimationDrawing>(id, box->id(), 1, 2);
        if (placeholder) {
            // The placeholder has an area of 10 × 10, so the missing picture follows from the
            // layer's type and not from empty bounds.
            auto layer = std::make_shared<test::BoxLayer>(GUID("ph"), LayerType::placeholder, Rect{0, 0, 10, 10});
            clip->layers.add(layer);
            d->layers = {layer->id()};
        } else {
            d->layers = {box->id()};
            // The keyframe at 12 keeps local frame 5 from folding. Were the last keyframe at 0,
            // key 5 would show local frame 0, which is clip frame 1 and inside the drawing, and a
            // picture would appear.
            keyframeRotationAt({0, 12}, false);  // frame 5 is its own: clip frame 6, past the end
        }
        clip->drawings.add(d);
        const DrawingOrTimelineGroupThumbnailHandle k{project->id(), clip->id(), id, 5};
        // The request registers the listener under the key, which the refresh needs in order to
        // reach it. What the request itself reports is cleared before the refresh starts.
        manager->drawingThumbnails.requestThumbnail(k, thumbnailtest::listener<ThumbnailManager::DrawingThumbnails>(heardDrawings),
                                                    *manager);
        heardDrawings->states.clear();
        heardDrawings->thumbnails.clear();
        refreshDrawing(k);
        ASSERT_EQ(heardDrawings->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
        EXPECT_FALSE(std::dynamic_pointer_cast<DrawingThumbnailImage>(heardDrawings->thumbnails[0])->image());
    }
}

// A timeline group holding one frame-by-frame row whose drawing (clip frames 3 to 5) shows a box.
TEST_F(DrawingThumbnails, ATimelineGroupShowsItsRowsWhereTheyHaveContentAndAGroupInADrawingNone) {
    auto group = std::make_shared<GroupLayer>(GUID("tg"));
    auto row = std::make_shared<StandardAnimationLayer>(GUID("row"));
    auto content = std::make_shared<WorldBoxLayer>(GUID("gbox"), LayerType::pixel, Rect{0, 0, 400, 400});
    content->fillBoundsOnly = true;
    // The group starts at clip frame 1, so local frame 2 is clip frame 3, the first with content.
    // Local frames 0 and 9 are clip frames 1 and 10, on either side of the drawing's 3 to 5.
    auto rowDrawing = std::make_shared<AnimationDrawing>(GUID("row-drawing"), row->id(), 3, 5);
    rowDrawing->layers = {content->id()};
    // Links are stored at both ends and have to agree: the drawing lists the layer and the layer
    // names its drawing, just as the row names its group and the group lists the row.
    content->drawingId = rowDrawing->id();
    row->drawings = {rowDrawing->id()};
    row->parentGroupId = group->id();
    group->children = {row->id()};
    // Only the group enters the clip's layer order; the row is reached through the group's
    // children.
    clip->data.animationLayerOrder.push_back(group->id());
    clip->drawings.add(rowDrawing);
    for (const std::shared_ptr<BaseLayer>& layer : std::initializer_list<std::shared_ptr<BaseLayer>>{content, row, group})
        clip->layers.add(layer);

    struct Case {
        const char* label;
        int64_t localFrame;  // the group starts at clip frame 1
        bool picture;
    };
    const Case cases[] = {
        {"on the row's drawing", 2, true},
        {"before the first content", 0, false},
        {"past the last content", 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto heardGroup = std::make_shared<thumbnailtest::Heard>();
        const DrawingOrTimelineGroupThumbnailHandle k{project->id(), clip->id(), group->id(), c.localFrame};
        manager->drawingThumbnails.requestThumbnail(k, thumbnailtest::listener<ThumbnailManager::DrawingThumbnails>(heardGroup),
                                                    *manager);
        heardGroup->states.clear();
        heardGroup->thumbnails.clear();
        refreshDrawing(k);
        ASSERT_EQ(heardGroup->states, (std::vector<OnUpdateState>{OnUpdateState::refreshThumbnailRendered}));
        const auto picture = std::dynamic_pointer_cast<DrawingThumbnailImage>(heardGroup->thumbnails[0]);
        ASSERT_TRUE(picture);
        // Frame 0 has no suffix in the id. Frame 9 keeps its own number although it lies past the
        // content, so here the id follows the key's frame and is not folded to an earlier one.
        EXPECT_EQ(picture->id().text(), c.localFrame == 0 ? "tg-tmbimg" : "tg-tmbimg-" + std::to_string(c.localFrame));
        ASSERT_EQ(bool(picture->image()), c.picture);
        if (!c.picture) continue;
        // The square fits the 100-pixel height; its red fills the picture.
        EXPECT_EQ(picture->image()->width(), 100);
        // Fitting by height gives 100 / 400 = 0.25 and a 100 × 100 picture. Fitting by width would
        // give 0.45 and a height of 180, more than the 100 allowed.
        EXPECT_EQ(picture->image()->height(), 100);
        EXPECT_EQ(std::to_integer<int>(picture->image()->pixels().pixels[2]), 255);
    }

    // A group inside a drawing is not on the timeline: nothing is heard.
    group->drawingId = drawing->id();
    auto heardNested = std::make_shared<thumbnailtest::Heard>();
    const DrawingOrTimelineGroupThumbnailHandle nested{project->id(), clip->id(), group->id(), 4};
    manager->drawingThumbnails.requestThumbnail(nested, thumbnailtest::listener<ThumbnailManager::DrawingThumbnails>(heardNested),
                                                *manager);
    heardNested->states.clear();
    heardNested->thumbnails.clear();
    // The task is awaited to its end before the list is checked, so an empty list means that the
    // refresh told nothing, not that it was still running.
    const dispatch::MainTask task = manager->updateDrawingThumbnail(nested);
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] { return task.isDone(); }));
    EXPECT_TRUE(heardNested->states.empty());
}

// --- Delivery through the refresh task -----------------------------------------------------------

TEST_F(DrawingThumbnails, TheRefreshTaskDeliversLayerDrawingAndClipThumbnailsToTheirCallbacks) {
    clip->resolution = Resolution{320, 240};
    clip->data.animationLayerOrder = {box->id()};
    manager->frameTimer()->setEnabled(true);
    auto heardLayer = std::make_shared<thumbnailtest::Heard>();
    auto heardDrawing = std::make_shared<thumbnailtest::Heard>();
    auto heardClip = std::make_shared<thumbnailtest::Heard>();
    manager->layerThumbnails.beginDefiningActiveThumbnails();
    manager->layerThumbnails.defineActiveThumbnail(key, thumbnailtest::listener<ThumbnailManager::LayerThumbnails>(heardLayer));
    manager->endDefiningActiveLayerThumbnails();
    manager->drawingThumbnails.beginDefiningActiveThumbnails();
    manager->drawingThumbnails.defineActiveThumbnail(
        drawingKey(0), thumbnailtest::listener<ThumbnailManager::DrawingThumbnails>(heardDrawing));
    manager->endDefiningActiveDrawingThumbnails();
    manager->clipThumbnails.beginDefiningActiveThumbnails();
    manager->clipThumbnails.defineActiveThumbnail(ClipThumbnail::handle(clip->id(), project->id()),
                                                  thumbnailtest::listener<ThumbnailManager::ClipThumbnails>(heardClip));
    manager->endDefiningActiveClipThumbnails();  // queues the clip and arms the timer
    // The clip was queued when its pass ended; layers and drawings are checked explicitly here,
    // after all three passes are closed, so that one run of the refresh task meets all three
    // kinds.
    manager->layerThumbnails.checkAllActiveThumbnailsForRefresh();
    manager->drawingThumbnails.checkAllActiveThumbnailsForRefresh();

    // Display refreshes until every queue has been worked off.
    const auto delivered = [&] {
        return !heardLayer->states.empty() && !heardDrawing->states.empty() && !heardClip->states.empty();
    };
    ASSERT_TRUE(thumbnailtest::drainManagerUntil([&] {
        // The test plays the display: it fires the callback only while the timer asks for a frame,
        // as a real refresh would.
        if (manager->frameTimer()->forceRender()) manager->frameTimer()->displayCallback();
        // Both conditions are needed, since the last callback can arrive while the task still has
        // work to finish, and the queue check below expects it to be over.
        return delivered() && manager->activeThumbnailRefreshTask.isDone();
    }));
    for (const auto& heard : {heardLayer, heardDrawing, heardClip}) {
        ASSERT_FALSE(heard->thumbnails.empty());
        // The lists were not cleared after the definitions, so earlier entries may hold other
        // states; only the last one has to be a render.
        EXPECT_EQ(heard->states.back(), OnUpdateState::refreshThumbnailRendered);
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<LayerThumbnail>(heardLayer->thumbnails.back())->image());
    EXPECT_TRUE(std::dynamic_pointer_cast<DrawingThumbnailImage>(heardDrawing->thumbnails.back())->image());
    EXPECT_TRUE(std::dynamic_pointer_cast<ClipThumbnail>(heardClip->thumbnails.back())->image());
    EXPECT_FALSE(manager->hasQueuedWork());

    // The rendered pictures are written as PNG files outside tools accept (the clip, not listed in
    // the project, has no file).
    resources().saveLoadedResources();
    waitForWrites();
    for (const auto& heard : {heardLayer, heardDrawing}) {
        const std::optional<std::filesystem::path> file =
            resources().persistentWritePath(*heard->thumbnails.back()->getHandle());
        ASSERT_TRUE(file);
        EXPECT_TRUE(thumbnailtest::isValidPNG(*file));
    }
}

// --- Seeded runs of passes, requests, edits, loop ticks and cancellations ------------------------

// What a run checks: callbacks reach only active keys, every thumbnail is captured once per entry
// holding it, and a drained loop has told every active key's latest callback.
struct ThumbnailRun {
    DrawingThumbnails& t;
    ThumbnailManager& m;
    // Every choice of a run draws from this one generator, so adding, removing or reordering a
    // draw changes all later steps of each seed.
    std::mt19937 random;
    // Counts the callbacks made, starting at 1, so 0 in heardAt means never told. Edits also use
    // it to date the clip ahead of the clock.
    int64_t generation = 0;
    std::map<std::string, int64_t> definedAt, heardAt;  // by kind and key id: the callback's generation
    int64_t strayCallbacks = 0;
    std::vector<LayerThumbnailHandle> layers;
    std::vector<DrawingOrTimelineGroupThumbnailHandle> drawings;
    std::vector<ClipThumbnailHandle> clips;
    std::vector<BrushTextureThumbnailHandle> textures;

    static std::string name(const char* kind, const ResourceHandle& key) { return std::string(kind) + ":" + key.id().text(); }
    // Frames of one drawing share its id, so the frame has to be part of the name: frames 0 and 1
    // of a drawing d become "drawing:d@0" and "drawing:d@1".
    static std::string name(const char* kind, const DrawingOrTimelineGroupThumbnailHandle& key) {
        return std::string(kind) + ":" + key.drawingOrGroupId.text() + "@" + std::to_string(key.localFrame);
    }

    // A callback of a new generation for the key, checking the key is active when it hears.
    template <class Data>
    typename Data::Callback callbackFor(Data ThumbnailManager::*kind, const char* kindName,
                                        const typename Data::KeyType& key) {
        // The callback keeps a pointer to this run, so the run must outlive the manager's use of
        // it; the test calls cancelAndReleaseAll before the run goes out of scope.
        const std::string id = name(kindName, key);
        const int64_t g = ++generation;
        definedAt[id] = g;
        return [this, kind, key, id, g](const typename Data::Update&) {
            // The entry is looked up when the callback fires, not when it was made, because the
            // key may have been dropped in between. Strays are counted here and checked once at
            // the end of the run.
            if (!(m.*kind).entry(key)) ++strayCallbacks;
            // The maximum keeps a late call of an older callback from hiding that a newer one was
            // already heard.
            heardAt[id] = std::max(heardAt[id], g);
        };
    }
    // Each key has an even chance of being defined, so a pass may also be empty. The function that
    // ends the pass is a parameter because each kind has its own.
    template <class Data, class Key>
    void pass(Data ThumbnailManager::*kind, const char* kindName, const std::vector<Key>& keys, void (ThumbnailManager::*end)()) {
        Data& data = m.*kind;
        data.beginDefiningActiveThumbnails();
        for (const Key& k : keys)
            if (random() % 2) data.defineActiveThumbnail(k, callbackFor(kind, kindName, k));
        // Sometimes a key twice: the second callback is the one kept.
        if (random() % 4 == 0) {
            // If the key got generation 7 above and 8 here, definedAt holds 8. Had the manager
            // kept the first callback, heardAt would stop at 7 and the check after the drain would
            // fail.
            const Key& k = keys[random() % keys.size()];
            data.defineActiveThumbnail(k, callbackFor(kind, kindName, k));
        }
        // Sometimes a nested pass inside this one.
        if (random() % 5 == 0) {
            // Each begin is matched by its own end, so the inner end arrives while the outer pass
            // is still open and must leave it able to finish.
            data.beginDefiningActiveThumbnails();
            const Key& k = keys[random() % keys.size()];
            data.defineActiveThumbnail(k, callbackFor(kind, kindName, k));
            (m.*end)();
        }
        (m.*end)();
    }
    template <class Data, class Key>
    void request(Data ThumbnailManager::*kind, const char* kindName, const std::vector<Key>& keys) {
        const Key& k = keys[random() % keys.size()];
        (m.*kind).requestThumbnail(k, callbackFor(kind, kindName, k), m);
    }
    void tick() {
        if (m.frameTimer()->forceRender()) m.frameTimer()->displayCallback();
        // Drains the queue one to four times, as i starts at 0 to 3 and 0 counts too. A refresh
        // can thus be left at different points when the next step begins.
        for (int i = int(random() % 4); i >= 0; --i) dispatch::drainMainQueue();
    }
    bool drain() {
        // All three conditions are needed: a finished task may leave queued keys behind, and an
        // empty queue says nothing of a task still running or a timer still asking for a frame.
        return thumbnailtest::drainManagerUntil([&] {
            if (m.frameTimer()->forceRender()) m.frameTimer()->displayCallback();
            return !m.hasQueuedWork() && m.activeThumbnailRefreshTask.isDone() && !m.frameTimer()->forceRender();
        });
    }

    void step() {
        using M = ThumbnailManager;
        // Values 7 to 10 fall to the default, so 4 steps in 11 are ticks and refreshes get to move
        // on between the changes.
        switch (random() % 11) {
            case 0: pass(&M::layerThumbnails, "layer", layers, &M::endDefiningActiveLayerThumbnails); break;
            case 1: pass(&M::drawingThumbnails, "drawing", drawings, &M::endDefiningActiveDrawingThumbnails); break;
            case 2: pass(&M::clipThumbnails, "clip", clips, &M::endDefiningActiveClipThumbnails); break;
            case 3: pass(&M::brushTextureThumbnails, "texture", textures, &M::endDefiningActiveBrushTextureThumbnails); break;
            case 4:
                switch (random() % 3) {
                    case 0: request(&ThumbnailManager::layerThumbnails, "layer", layers); break;
                    case 1: request(&ThumbnailManager::drawingThumbnails, "drawing", drawings); break;
                    default: request(&ThumbnailManager::clipThumbnails, "clip", clips); break;
                }
                break;
            case 5: {
                // An edit of the open clip, seen at the end of the editor's refresh.
                t.box->bounds = Rect{float(random() % 50), 20, 900 + float(random() % 100), 250};
                // generation pushes the date further ahead as the run goes on, so an edit is dated
                // later than the edits and renders before it, even within the same clock tick.
                t.clip->setLastModifiedDate(Date{Date::now().timeIntervalSince1970 + double(generation)});
                m.refreshAfterEditorRefresh();
                break;
            }
            case 6:
                if (random() % 4 == 0) {
                    m.cancelAndReleaseAll();
                    expectCapturesMatchEntries();  // nothing is held any more
                    // The editor is set again after the release, as at the start of each seed, so
                    // that the following steps work on the open clip once more.
                    m.setAnimationEditor(t.editor);
                }
                break;
            default: tick(); break;
        }
    }

    template <class Data>
    void expectKindCapturesMatchEntries(Data ThumbnailManager::*kind, ResourceType type) {
        // The resources are collected first and checked afterwards, so captureCount is not called
        // from inside the manager's own forEach.
        std::vector<std::shared_ptr<Resource>> loaded;
        t.resources().forEach(type, [&](const std::shared_ptr<Resource>& r, const ResourceManager::ResourceAccessContext&) {
            loaded.push_back(r);
        });
        for (const auto& r : loaded) {
            int64_t holders = 0;
            // Counts the entries that hold this very object. Two drawing keys with the same
            // canonical frame share one picture, which must then have two captures; a loaded
            // resource held by no entry must have none.
            for (const auto& [key, entry] : (m.*kind).activeThumbnails) holders += entry.thumbnail.get() == r.get();
            EXPECT_EQ(int64_t(t.resources().captureCount(r->id()).value_or(0)), holders) << r->id().text();
        }
        // The other direction: an entry whose thumbnail the manager has already unloaded would not
        // show up in the loop above.
        for (const auto& [key, entry] : (m.*kind).activeThumbnails) {
            if (!entry.thumbnail) continue;
            EXPECT_TRUE(t.resources().captureCount(entry.thumbnail->id())) << entry.thumbnail->id().text();
        }
    }
    // Only while no refresh runs (a refresh holds a capture of its own).
    void expectCapturesMatchEntries() {
        if (!m.activeThumbnailRefreshTask.isDone()) return;
        expectKindCapturesMatchEntries(&ThumbnailManager::layerThumbnails, ResourceType::layerThumbnail);
        expectKindCapturesMatchEntries(&ThumbnailManager::drawingThumbnails, ResourceType::drawingThumbnailImage);
        expectKindCapturesMatchEntries(&ThumbnailManager::clipThumbnails, ResourceType::clipThumbnail);
        expectKindCapturesMatchEntries(&ThumbnailManager::brushTextureThumbnails, ResourceType::brushTextureThumbnail);
    }
    template <class Data>
    void expectEveryActiveKeyHeard(Data ThumbnailManager::*kind, const char* kindName) {
        for (const auto& [key, entry] : (m.*kind).activeThumbnails) {
            const std::string id = name(kindName, key);
            EXPECT_TRUE(entry.thumbnail) << id;
            // Only sound after a drain, as a callback may otherwise still be on its way. Names of
            // keys that have been dropped stay in both maps, but the loop visits active entries
            // only.
            EXPECT_EQ(heardAt[id], definedAt[id]) << id << " was not told after its last definition";
        }
    }
    void expectEveryActiveKeyHeard() {
        expectEveryActiveKeyHeard(&ThumbnailManager::layerThumbnails, "layer");
        expectEveryActiveKeyHeard(&ThumbnailManager::drawingThumbnails, "drawing");
        expectEveryActiveKeyHeard(&ThumbnailManager::clipThumbnails, "clip");
        expectEveryActiveKeyHeard(&ThumbnailManager::brushTextureThumbnails, "texture");
    }
};

TEST_F(DrawingThumbnails, SeededRunsKeepCapturesWithTheEntriesAndTellEveryActiveKey) {
    clip->resolution = Resolution{320, 240};
    const auto second = addBox("second", Rect{100, 50, 200, 100});
    // The second box gets a drawing of its own, so that an edit or a capture of one drawing's
    // picture can be told apart from the other's.
    clip->drawings[*second->drawingId]->layers = {second->id()};
    clip->data.animationLayerOrder = {box->id(), second->id()};
    clip->data.thumbFrame = 3;
    manager->frameTimer()->setEnabled(true);
    manager->layerThumbnails.activeThumbnails.clear();  // the fixture's request
    manager->cancelAndReleaseAll();
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        manager->setAnimationEditor(editor);
        // Generator, generations and both maps start afresh for each seed, while the clip keeps
        // the edits of the seeds before.
        ThumbnailRun run{*this, *manager, std::mt19937(seed)};
        run.layers = {key, LayerThumbnail::handle(second->id(), clip->id(), project->id())};
        // Three frames of one drawing and one of another: keys that may share a picture are mixed
        // with a key that has its own.
        run.drawings = {drawingKey(0), drawingKey(1), drawingKey(2),
                        {project->id(), clip->id(), *second->drawingId, 0}};
        run.clips = {ClipThumbnail::handle(clip->id(), project->id()), ClipThumbnail::handle(clip->id(), project->id(), 3)};
        run.textures = {BrushTextureThumbnail::handle(GUID("t1")), BrushTextureThumbnail::handle(GUID("t2"))};
        for (int i = 0; i < 120; ++i) {
            run.step();
            // Does nothing while a refresh is running, so after many steps it checks nothing; the
            // drains below guarantee moments at which it does.
            run.expectCapturesMatchEntries();
            // True at i = 39, 79 and 119, so the run also goes on from a drained state and not
            // only ends in one.
            if (i % 40 == 39) {
                ASSERT_TRUE(run.drain());
                run.expectCapturesMatchEntries();
                run.expectEveryActiveKeyHeard();
            }
        }
        ASSERT_TRUE(run.drain());
        run.expectEveryActiveKeyHeard();
        EXPECT_EQ(run.strayCallbacks, 0);
        // Ten keys are offered: two layers, four drawing frames, two clips and two textures. At
        // least nine different names must have been heard, which guards against a run that passes
        // because little happened.
        EXPECT_GT(run.heardAt.size(), 8u);  // the run told most keys something
        manager->cancelAndReleaseAll();
        // With the entries released, any capture still counted here would be one that was never
        // given back.
        run.expectCapturesMatchEntries();
    }
}

}  // namespace
}  // namespace pemlark::thumbnailrenderingtest
