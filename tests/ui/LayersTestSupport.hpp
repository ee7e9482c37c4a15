/*
 * Stands in for the editor behind a layer list, so list tests can run without one. TreeHost turns
 * a NamedTree into a FlattenedHierarchy and then into rows with their selection and property rows,
 * and of() packs it into the form a LayersView takes. Requests coming back from the list are only
 * recorded, in log or moves; neither the tree nor the host's selection changes by itself. After
 * editing the tree a test therefore has to rebuild the hierarchy and reload the list, which
 * ListFixture's reload() does in that order.
 */
#pragma once
// What the layer list tests share: a host that shows a tree of named ids as a layer list, keeps
// a selection and logs every request the list makes, and a list of it in a headless window on the
// stepped clock.
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pemlark::layerstest {

class NamedTree final : public Hierarchy {
public:
    std::vector<GUID> roots;
    std::map<GUID, std::vector<GUID>> children;
    std::set<GUID> collapsed;
    [[nodiscard]] std::vector<GUID> getRootIds() const override { return roots; }
    // An id without an entry has no children, so leaves need not be listed.
    [[nodiscard]] std::vector<GUID> getChildren(const GUID& id) const override {
        const auto it = children.find(id);
        return it == children.end() ? std::vector<GUID>{} : it->second;
    }
    [[nodiscard]] bool isCollapsed(const GUID& id) const override { return collapsed.contains(id); }
};

// Shows the tree; every name starting with "G" may take children.
class TreeHost : public LayerRowActions,
                 public LayerPropertyRowActions,
                 public LayerCellConfigurationDelegate,
                 public LayerResolver {
public:
    std::shared_ptr<NamedTree> tree = std::make_shared<NamedTree>();
    std::shared_ptr<FlattenedHierarchy> hierarchy;
    // Read when the hierarchy is built, so a change takes effect at the next rebuild().
    bool ignoreCollapsed = true;
    std::optional<GUID> primary;
    std::optional<std::unordered_set<GUID>> secondary;
    std::map<GUID, std::vector<KeyframeTrack>> properties;
    std::unordered_set<KeyframeTrack> selectedTracks;
    std::function<std::optional<std::string>(const KeyframeTrack&)> propertyName;  // none: no names
    // Optional real layers behind the ids. getLayer() answers null for ids not entered here, and a
    // test adds one when the list should see a locked or background layer.
    std::map<GUID, std::shared_ptr<BaseLayer>> layers;
    // Answers the host gives about its rows. rows() copies them into each query, so a test can
    // flip one without a rebuild.
    bool lock = true, duplicates = true, swipes = true, emptySelection = false;
    std::vector<std::string> log;
    // Move requests are kept whole here and leave no line in log.
    std::vector<std::vector<LayersViewMoveItem>> moves;
    std::shared_ptr<ui::ViewController> presenter = std::make_shared<ui::ViewController>();

    // Makes a new object each time but passes the old one's state along, so that state survives a
    // change of the tree. Row indices taken before the call may no longer fit.
    void rebuild() {
        hierarchy = std::make_shared<FlattenedHierarchy>(tree, hierarchy ? hierarchy->state() : nullptr,
                                                         FlattenedHierarchy::Order::bottomToTop, ignoreCollapsed);
    }
    // Builds the hierarchy only when there is none; later edits of the tree stay unseen until
    // rebuild() is called.
    LayerRows rows() {
        if (!hierarchy) rebuild();
        LayerRowsQuery query;
        query.layers = this;
        query.primary = primary;
        query.secondary = secondary;
        query.canHaveChildren = [](const GUID& id, const BaseLayer*) { return id.text().starts_with("G"); };
        query.abilities = {.lock = lock, .duplicate = duplicates, .swipe = swipes, .emptySelection = emptySelection};
        LayerRows out = makeLayerRows(hierarchy, query);
        // Property rows are attached after the layer rows are made, matched by id; an entry whose
        // id has no row is ignored. Without a propertyName callback each row carries no name.
        for (LayerRow& row : out.rows)
            if (const auto it = properties.find(row.id); it != properties.end())
                for (const KeyframeTrack& track : it->second)
                    row.properties.push_back(
                        {track, propertyName ? propertyName(track) : std::nullopt, selectedTracks.contains(track)});
        return out;
    }
    // How a list is handed the host.
    static LayersView::Host of(const std::shared_ptr<TreeHost>& host) {
        // The two closures capture the host weakly, so they do not keep it alive; once it is gone
        // the list gets empty rows and no presenter.
        const std::weak_ptr<TreeHost> weak = host;
        LayersView::Host out;
        out.rows = [weak] {
            const auto h = weak.lock();
            return h ? h->rows() : LayerRows{};
        };
        out.actions = host;
        out.propertyActions = host;
        out.cells = host;
        out.presenter = [weak]() -> std::shared_ptr<ui::ViewController> {
            const auto h = weak.lock();
            return h ? h->presenter : nullptr;
        };
        return out;
    }
    std::shared_ptr<BaseLayer> getLayer(const GUID& id) const override {
        const auto it = layers.find(id);
        return it == layers.end() ? nullptr : it->second;
    }
    void select(const GUID& id, bool s) override { log.push_back("select " + id.text() + (s ? " secondary" : "")); }
    void deselect(const GUID& id) override { log.push_back("deselect " + id.text()); }
    // A layer at the root has no parent and is logged with a dash, as in "duplicate A in -";
    // inside a group it reads "duplicate x in G2".
    void duplicate(const GUID& id, const std::optional<GUID>& p) override {
        log.push_back("duplicate " + id.text() + " in " + (p ? p->text() : "-"));
    }
    void remove(const GUID& id, const std::optional<GUID>& p) override {
        log.push_back("delete " + id.text() + " in " + (p ? p->text() : "-"));
    }
    void setLocked(const GUID& id, bool locked) override { log.push_back((locked ? "lock " : "unlock ") + id.text()); }
    void setCollapsed(const GUID& id, bool c) override { log.push_back((c ? "collapse " : "open ") + id.text()); }
    void move(const std::vector<LayersViewMoveItem>& items) override { moves.push_back(items); }
    void selectProperty(LayersView&, const GUID& id, const std::optional<KeyframeTrack>& t, bool others) override {
        // A call without a track logs a dash, so dropping the property selection on A reads
        // "property - of A only".
        log.push_back("property " + (t ? t->channel.stringValue() : std::string("-")) + " of " + id.text() +
                      (others ? " only" : ""));
    }
    void presentActions(LayersView&, LayerCell&, const GUID& id) override { log.push_back("actions " + id.text()); }
    void configure(LayersView&, LayerCell& cell, const GUID& id) override {
        cell.setName(id.text());
        cell.set(false, tree->children.contains(id), true, false);
        cell.primaryThumbnail().set(LayerCell::Thumbnail::Style::icon);
    }
};

// A list of the host filling a headless window.
struct ListFixture {
    explicit ListFixture(LayersView::Options options = {}, graphics::Size size = {300, 500}) {
        // Work left on the main queue by an earlier test is drained first, so it cannot run in the
        // middle of this one. The members below are already constructed here, so host can be
        // handed over.
        dispatch::drainMainQueue();
        test::useProgramLook();
        window = std::make_shared<ui::Window>(size, 1);
        list = LayersView::create(options);
        list->setFrame({{0, 0}, size});
        window->addSubview(list);
        list->setHost(TreeHost::of(host));
    }
    // Roots bottom first; a child list per group.
    void setTree(std::vector<std::string> roots, std::map<std::string, std::vector<std::string>> children = {}) {
        // Replaces the whole tree and rebuilds the hierarchy, but leaves the list as it is until
        // reload(). A group given an empty child list gets no entry and so is configured as a
        // plain row.
        host->tree->roots.clear();
        host->tree->children.clear();
        for (const auto& r : roots) host->tree->roots.emplace_back(r);
        for (const auto& [g, list] : children)
            for (const auto& c : list) host->tree->children[GUID(g)].emplace_back(c);
        host->rebuild();
    }
    void reload() {
        host->rebuild();
        // The list is laid out before its rows are reloaded, and the window is updated last so the
        // new cells are in place for the test.
        list->layoutIfNeeded();
        list->reloadData(false);
        window->update();
    }
    std::shared_ptr<LayerCell> cell(const std::string& id) {
        // Null when the list has no cell for the id at the moment, so tests check it before use.
        return std::dynamic_pointer_cast<LayerCell>(list->collectionView()->cell(GUID(id)));
    }
    void wait(double seconds) { testkit::advanceAndDrainSeconds(clock, seconds); }

    // Declared first and therefore destroyed last, after the window, the host and the list.
    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<TreeHost> host = std::make_shared<TreeHost>();
    std::shared_ptr<LayersView> list;
};

}  // namespace pemlark::layerstest
