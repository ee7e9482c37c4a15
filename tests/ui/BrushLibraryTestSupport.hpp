/*
 * Drives the brush library popover in-process, by calling toolbar actions and cell taps directly
 * instead of sending pointer events. Set-up readies the brushes and the screen; openFromToolbar
 * then presents the popover and keeps its controller in the library member. The pane, cell, tap,
 * menu and alert helpers go through that member, so a test opens the library before using them.
 * Other helpers read the tool state and the stored collections from the engine, which lets a test
 * compare what a pane lists with what is stored.
 */
#pragma once
// The brush library popover on the editor screen of a real project: the built-in brushes
// installed into the test's folders, the popover opened from the tool's button, its panes' cells
// and items by identifier.
#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/tools/brush/BrushToolForScreens.hpp"
#include "engine/ui/brushes/BrushCell.hpp"
#include "engine/ui/brushes/BrushCollectionCell.hpp"
#include "engine/ui/brushes/BrushLibraryViewController.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/ui/EditorScreenTestSupport.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::brushlibraryscreentest {

inline const GUID PAINTING{"pemlark.brushes.painting"};
inline const GUID SKETCHING{"pemlark.brushes.sketching"};
inline const GUID VECTOR{"pemlark.brushes.vector"};
inline const GUID BASIC_ROUND{"pemlark.brush.basic_round"};
inline const GUID DYNAMIC_ROUND{"pemlark.brush.dynamic_size_round"};

class BrushLibraryScreenFixture : public editorscreentest::EditorScreenFixture {
protected:
    void SetUp() override {
        EditorScreenFixture::SetUp();
        // The brushes go to disk before the manager loads, and both steps come before the screen
        // opens, so the editor starts with the built-in collections in place.
        BrushManager::copyDefaultBrushResourcesToDisk();
        engine->brushManager()->load();
        open({1200, 900});
    }
    void TearDown() override {
        // Drops the fixture's own reference first, so that it does not keep the controller alive
        // while the base class tears down.
        library.reset();
        EditorScreenFixture::TearDown();
    }

    [[nodiscard]] std::shared_ptr<BrushToolForScreens> tool(ToolType type = ToolType::brush) const {
        return brushToolOf(ed(), type);
    }
    [[nodiscard]] BrushToolState state(ToolType type = ToolType::brush) const { return tool(type)->state(); }
    [[nodiscard]] BrushManager& brushes() const { return *engine->brushManager(); }
    [[nodiscard]] ResourceManager& resources() const { return *engine->resourceManager(); }

    // The tool's toolbar item pressed twice: the tool, then its library.
    BrushLibraryViewController& openFromToolbar(ToolType type = ToolType::brush) {
        // Positions in the left toolbar's first group: brush 2, eraser 3, and any other type falls
        // through to 4.
        const size_t index = type == ToolType::brush ? 2 : type == ToolType::eraser ? 3 : 4;
        const auto& item = view().toolbars().leftToolbar()->groups()[0]->items[index];
        // A tool that is already selected skips this press, since the one below is then enough to
        // open its library.
        if (ed().selectedTool() != type) {
            item->action(*item->type.button);
            settle(2);
        }
        item->action(*item->type.button);
        settle();
        library = presentedLibrary();
        if (!library) ADD_FAILURE() << "no brush library presented";
        return *library;
    }
    // Looks among the screen's direct children and gives null when none is a library. It ignores
    // the library member, which still holds the controller after the popover has gone, so this is
    // the one to ask whether the popover is shown.
    [[nodiscard]] std::shared_ptr<BrushLibraryViewController> presentedLibrary() const {
        for (const auto& child : view().children())
            if (auto found = std::dynamic_pointer_cast<BrushLibraryViewController>(child)) return found;
        return nullptr;
    }
    // Display refreshes of the stepped clock, each waiting for the thumbnail work it started, until
    // no thumbnail work is left and every brush tile of the pane shows its picture; false when a
    // second's refreshes were not enough.
    bool settleThumbnails() {
        ThumbnailManager& thumbnails = *engine->thumbnailManager();
        // 60 frames of 16,667 microseconds step the clock by 1.00002 seconds. Each frame may also
        // wait up to 30 seconds for the refresh task, and running out of that wait returns false
        // at once.
        for (int frame = 1; frame <= 60; ++frame) {
            testkit::advanceAndDrain(clock, std::chrono::microseconds(16'667));
            if (!testkit::drainUntil([&] { return thumbnails.activeThumbnailRefreshTask.isDone(); }, std::chrono::seconds(30)))
                return false;
            engine->renderer()->waitForLastCommandBuffer();
            dispatch::drainMainQueue();
            window->update();
            // Draining the queue and updating the window can start new work, so the task is
            // checked again here although it was done above.
            if (thumbnails.hasQueuedWork() || !thumbnails.activeThumbnailRefreshTask.isDone()) continue;
            bool shown = true;
            // Only the cells the pane holds now are checked. Those that are not brush tiles, or
            // have no thumbnail handle, are passed over, so a pane without such tiles counts as
            // shown once the work is idle.
            for (const auto& [id, cell] : brushPane().cells())
                if (const auto tile = std::dynamic_pointer_cast<BrushCell>(cell); tile && tile->thumbHandle)
                    shown = shown && tile->imageView()->image() != nullptr;
            if (shown) return true;
        }
        return false;
    }
    // The popover's content, presented the way the editor does it.
    [[nodiscard]] CollectionViewPro& collections() const { return *library->collectionSelectionView(); }
    [[nodiscard]] CollectionViewPro& brushPane() const { return *library->brushSelectionView(); }
    [[nodiscard]] std::shared_ptr<BrushCollectionCell> collectionCell(const GUID& id) const {
        return std::dynamic_pointer_cast<BrushCollectionCell>(collections().cell(id));
    }
    [[nodiscard]] std::shared_ptr<BrushCell> brushCell(const GUID& id) const {
        return std::dynamic_pointer_cast<BrushCell>(brushPane().cell(id));
    }
    void tapCollection(const GUID& id) {
        const auto cell = collections().cell(id);
        // The ids of the cells present go into the failure message, so a miss shows what the pane
        // held instead.
        std::string live;
        for (const auto& [key, c] : collections().cells()) live += key.text() + " ";
        // A failed assertion leaves only this helper; a caller that must stop too wraps the call
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(cell) << id.text() << " among " << live;
        collections().cellWasTapped(*cell);
        settle(2);
    }
    void tapBrush(const GUID& id) {
        const auto cell = brushPane().cell(id);
        ASSERT_TRUE(cell) << id.text();
        brushPane().cellWasTapped(*cell);
        settle(2);
    }
    [[nodiscard]] std::vector<GUID> libraryOrder() const {
        std::vector<GUID> ids;
        for (const auto& h : brushes().brushLibrary().collections) ids.push_back(h.id());
        return ids;
    }
    [[nodiscard]] std::vector<GUID> brushesOf(const GUID& collection) const {
        std::vector<GUID> ids;
        // An empty result means either a collection without brushes or one that could not be
        // captured. Only a successful capture is paired with the release below, after the ids have
        // been copied out.
        const auto c = resources().tryGetAndCapture(std::make_shared<BrushCollectionHandle>(collection), false);
        if (!c) return ids;
        for (const auto& h : c->brushes().value()) ids.push_back(h.id());
        resources().release(*c);
        return ids;
    }
    // The ids the pane lists now, in its data source's order.
    [[nodiscard]] static std::vector<GUID> paneIds(CollectionViewPro& pane) {
        std::vector<GUID> ids;
        // Asks the data source and not the cells, so items without a live cell are listed too. The
        // pane needs a living data source, and only section 0 is read.
        const auto source = pane.dataSource.lock();
        const int64_t n = source->collectionViewProNumberOfItemsInSection(pane, 0);
        for (int64_t i = 0; i < n; ++i) ids.push_back(source->collectionViewProIdForItemAt(pane, {i, 0}));
        return ids;
    }
    // The menu presented last from the screen, while it is shown.
    [[nodiscard]] std::shared_ptr<ActionsPopover> presentedMenu() const {
        std::shared_ptr<ActionsPopover> menu;
        // The library's children are searched before the screen's and each match replaces the one
        // before, so with a menu on both, the screen's is returned.
        for (const auto* holder : {static_cast<ui::ViewController*>(library.get()), static_cast<ui::ViewController*>(&view())})
            for (const auto& child : holder->children())
                if (auto m = std::dynamic_pointer_cast<ActionsPopover>(child)) menu = m;
        return menu;
    }
    // Presses the button of that title on the alert the screen presents, and lets the alert go.
    bool pressAlertButton(const std::string& title) {
        // Only an alert presented by the library controller itself is found. The local pointer
        // keeps it alive while its action runs and the screen settles.
        const auto alert = std::dynamic_pointer_cast<ui::AlertController>(library->presentedViewController());
        if (!alert) return false;
        for (size_t i = 0; i < alert->actions().size(); ++i)
            if (alert->actions()[i].title == title) {
                alert->performAction(i);
                settle(40);
                return true;
            }
        return false;
    }
    // Flattens the groups in order: groups {A, B} and {C} give A, B, C.
    [[nodiscard]] static std::vector<std::string> titles(const ActionsPopover& menu) {
        std::vector<std::string> out;
        for (const auto& g : menu.actions)
            for (const auto& a : g.actions) out.push_back(a.title);
        return out;
    }
    void dismissMenus() {
        while (const auto menu = presentedMenu()) {
            dismissPopover(*menu, false);
            settle(2);
            // The same menu still being there means the dismissal did not take; stopping here
            // keeps the loop from running forever.
            if (presentedMenu() == menu) break;
        }
    }

    // Null until openFromToolbar sets it.
    std::shared_ptr<BrushLibraryViewController> library;
};

}  // namespace pemlark::brushlibraryscreentest
