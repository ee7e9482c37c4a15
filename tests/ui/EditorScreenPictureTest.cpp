// The editor screen drawn headless at 1920 × 1080 in light and dark: as it opens, compact, in full
// screen, left-handed and with the actions popover; PNGs that pngcheck finds clean, light and dark
// different pictures, the chrome where the layout puts it; the screen as it opens, a layer's row
// showing its artwork, the ready-made shapes of the path item and an effect row's actions, as
// golden pictures, and the project's card showing the artwork once the editor is left. Kept in
// $PEMLARK_SCREENS_DIR when it is set, for looking at them.
#include "tests/testkit/SquareShape.hpp"
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/popovers/ShapePresetPopover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/editor/EditorTopToolbar.hpp"
#include "engine/ui/library/LibraryCell.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Image.hpp"
#include "tests/testkit/LibraryClient.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/GoldenPicture.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

// Points of window around the views a part's picture shows.
constexpr double PICTURE_MARGIN = 12;

graphics::Color pixelAt(const image::Image& shot, double x, double y) {
    const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (int64_t(y) * shot.width + int64_t(x)) * 4;
    return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, p[3] / 255.0};
}

void expectColor(const graphics::Color& seen, const graphics::Color& wanted, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(seen.red, wanted.red, 2.0 / 255);
    EXPECT_NEAR(seen.green, wanted.green, 2.0 / 255);
    EXPECT_NEAR(seen.blue, wanted.blue, 2.0 / 255);
}

class EditorScreenPictureTest : public EditorScreenFixture {
protected:
    // Writes the picture in both themes and checks them; the pictures of the two themes (light
    // first).
    std::array<std::vector<std::byte>, 2> inBothThemes(const std::string& name,
                                                       const std::function<void(const image::Image&, Theme)>& check) {
        std::array<std::vector<std::byte>, 2> pictures;
        for (const Theme theme : THEME_ALL_CASES) {
            SCOPED_TRACE(name + (theme == Theme::dark ? " dark" : " light"));
            setTheme(theme);
            pictures[theme == Theme::dark] = writePNG("editor-" + name + (theme == Theme::dark ? "-dark" : "-light"));
            check(window->snapshot(), theme);
        }
        EXPECT_NE(pictures[0], pictures[1]) << "light and dark differ";
        expectCleanPNG(pictures[1]);
        return pictures;
    }
    // pngcheck, when the machine has it, finds the PNG clean.
    static void expectCleanPNG(const std::vector<std::byte>& png) {
        if (pemlark::test::runShell("command -v pngcheck") != 0) return;
        test::TempDir temp;
        const std::filesystem::path file = temp.path() / "shot.png";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        std::string out;
        EXPECT_EQ(pemlark::test::runShell("pngcheck -q " + pemlark::test::shellQuoted(file.string()), &out), 0) << out;
    }
    // The part of the window under the views in both themes, each checked first and compared with
    // its golden picture editor-<name>-light or -dark (kept in $PEMLARK_SCREENS_DIR when set).
    void partInBothThemes(const std::string& name, const std::function<std::vector<const ui::View*>()>& views,
                          const std::function<void(Theme)>& check) {
        std::array<std::vector<std::byte>, 2> parts;
        for (const Theme theme : THEME_ALL_CASES) {
            const std::string full = "editor-" + name + (theme == Theme::dark ? "-dark" : "-light");
            SCOPED_TRACE(full);
            setTheme(theme);
            check(theme);
            std::vector<std::byte>& part = parts[theme == Theme::dark];
            part = test::windowPartPNG(*window, views(), PICTURE_MARGIN);
            ASSERT_FALSE(part.empty());
            if (const char* dir = std::getenv("PEMLARK_SCREENS_DIR"); dir && *dir)
                std::ofstream(std::filesystem::path(dir) / (full + ".png"), std::ios::binary)
                    .write(reinterpret_cast<const char*>(part.data()), std::streamsize(part.size()));
            testkit::expectGoldenPicture("editor", full, part);
        }
        EXPECT_NE(parts[0], parts[1]) << "light and dark differ";
    }
    // The frame of the view in window points; empty for none.
    [[nodiscard]] static graphics::Rect onScreen(const ui::View* v) {
        return v ? v->convertToView(v->bounds(), nullptr) : graphics::Rect{};
    }
    // The popover around the view, none when it is in none.
    [[nodiscard]] static const Popover* popoverAround(const ui::View* v) {
        for (std::shared_ptr<ui::View> at = v ? v->superview() : nullptr; at; at = at->superview())
            if (const auto* popover = dynamic_cast<const Popover*>(at.get())) return popover;
        return nullptr;
    }
    // Whether a shown image view inside the view holds an image with pixels.
    [[nodiscard]] static bool showsAnIcon(const ui::View* v) {
        if (!v || v->isHidden()) return false;
        if (const auto* icon = dynamic_cast<const ui::ImageView*>(v); icon && icon->image() && icon->image()->pixels())
            return icon->bounds().width() > 0 && icon->bounds().height() > 0;
        return std::any_of(v->subviews().begin(), v->subviews().end(), [](const auto& s) { return showsAnIcon(s.get()); });
    }
    // Whether the inner rectangle lies within the outer one, to a point's rounding.
    [[nodiscard]] static bool within(const graphics::Rect& inner, const graphics::Rect& outer) {
        return inner.width() > 0 && inner.height() > 0 && inner.minX() >= outer.minX() - 0.5 &&
               inner.minY() >= outer.minY() - 0.5 && inner.maxX() <= outer.maxX() + 0.5 && inner.maxY() <= outer.maxY() + 0.5;
    }
    [[nodiscard]] static graphics::Color themed(const ui::Color& color, Theme theme) {
        return color.resolved(ui::TraitCollection{.userInterfaceStyle = uiStyle(theme)});
    }
};

TEST_F(EditorScreenPictureTest, TheEditorAsItOpens) {
    // The program's icons and SVG drawing, whatever ran before in this process.
    test::useProgramLook();
    open();
    const auto pictures = inBothThemes("open", [&](const image::Image& shot, Theme theme) {
        ASSERT_EQ(shot.width, 1920);
        ASSERT_EQ(shot.height, 1080);
        const graphics::Color bar = themed(theme::colors().background_2, theme);
        // The timeline opens with its rows on a screen this tall; the side toolbars end at its top.
        const ui::View* collapse = find("timeline.collapse");
        ASSERT_TRUE(collapse && !collapse->isHidden()) << "the timeline is open";
        const double timelineTop = collapse->convertToView(collapse->bounds(), nullptr).minY();
        EXPECT_LT(timelineTop, 1000);
        const double low = timelineTop - 20;
        expectColor(pixelAt(shot, 25, low), bar, "the tool toolbar");
        expectColor(pixelAt(shot, 1895, low), bar, "the right toolbar");
        expectColor(pixelAt(shot, 600, 10), bar, "the top toolbar");
        const double grey = theme == Theme::light ? 180.0 / 255 : 20.0 / 255;
        expectColor(pixelAt(shot, 100, low), {grey, grey, grey, 1}, "the canvas around the artwork");
        const ui::View* gradient = find("editor/tool/gradient");
        ASSERT_TRUE(gradient);
        EXPECT_LE(gradient->convertToView(gradient->bounds(), nullptr).maxY(), timelineTop) << "every tool shows";
        EXPECT_TRUE(find("editor/tool/brush"));
        EXPECT_TRUE(find("editor/undo"));
        EXPECT_TRUE(find("editor/projects"));
    });
    testkit::expectGoldenPicture("editor", "editor-open-light", pictures[0]);
    testkit::expectGoldenPicture("editor", "editor-open-dark", pictures[1]);
}

TEST_F(EditorScreenPictureTest, TheCompactEditorShowsTheMenuButtonOnly) {
    open({700, 1080});
    inBothThemes("compact", [&](const image::Image&, Theme) {
        EXPECT_FALSE(find("editor/projects")) << "hidden below 745 points";
        EXPECT_TRUE(find("editor/menu"));
    });
}

TEST_F(EditorScreenPictureTest, FullScreenHidesTheChromeButTheButton) {
    open();
    view().layout().toggleFullscreen();
    ed().refresh();
    settle(20);
    inBothThemes("fullscreen", [&](const image::Image& shot, Theme) {
        EXPECT_TRUE(view().layout().isInFullScreenMode());
        EXPECT_TRUE(find("editor/topToolbar")->isHidden());
        // The canvas's clear colour reaches the window's edges.
        const graphics::Color edge = pixelAt(shot, 10, 1000);
        EXPECT_NEAR(edge.red, edge.green, 1e-9);
        EXPECT_TRUE(find("editor/fullscreen"));
    });
}

TEST_F(EditorScreenPictureTest, LeftHandedModePutsTheToolsOnTheRight) {
    auto appearance = engine->preferences()->appearance();
    appearance.leftHandMode = true;
    engine->preferences()->setAppearance(appearance);
    open();
    inBothThemes("left-handed", [&](const image::Image&, Theme) {
        const ui::View* tools = find("editor/leftToolbar");
        ASSERT_TRUE(tools);
        EXPECT_EQ(tools->frame().origin.x, 1870);
        EXPECT_EQ(find("editor/rightToolbar")->frame().origin.x, 0);
    });
    appearance.leftHandMode = false;
    engine->preferences()->setAppearance(appearance);
}

TEST_F(EditorScreenPictureTest, TheActionsPopoverFromTheActionsButton) {
    open();
    const auto& items = view().toolbars().customToolbarGroup()->items;
    items[6]->pressed();
    settle(10);
    inBothThemes("actions-popover", [&](const image::Image&, Theme) {
        const ui::View* popover = find("editor/actionsPopover");
        ASSERT_TRUE(popover) << "presented from the button";
        EXPECT_GT(popover->frame().size.height, 100);
    });
}

TEST_F(EditorScreenPictureTest, TheLayersPanelAndALayersActionsPopover) {
    open();
    for (int i = 0; i < 3; ++i)
        (void)addLayer(animationEditor(), AddLayerInDrawingAction{LayerType::pixel, {}, std::nullopt, i, true});
    view().panels().togglePanels(true, true, false);
    settle(40);
    const auto panel = view().panels().layersPanel();
    ASSERT_TRUE(panel);
    inBothThemes("layers-panel", [&](const image::Image&, Theme) {
        const ui::View* list = find("editor.layers");
        ASSERT_TRUE(list);
        EXPECT_TRUE(find("editor.inspector"));
        EXPECT_EQ(panel->slidingState(), SlidingState::expanded);
        EXPECT_NEAR(panel->frame().origin.x, 1920 - EditorLayout::TOOLBAR_WIDTH - LayersPanelView::WIDTH, 1);
    });
    const auto cell = panel->layersView()->collectionView()->cell(*ed().selectedLayer());
    ASSERT_TRUE(cell);
    panel->layersView()->actions()->presentActions(*panel->layersView(), static_cast<LayerCell&>(*cell), *ed().selectedLayer());
    settle(10);
    inBothThemes("layer-actions", [&](const image::Image&, Theme) {
        const ui::View* popover = find("editor/layers/actions");
        ASSERT_TRUE(popover) << "presented from the row";
        EXPECT_GT(popover->frame().size.height, 200);
    });
}

// The strongly coloured pixels of the window part against the background colour: how many, and
// the box around them in window points.
struct Ink {
    int64_t count = 0;
    graphics::Rect box;
};
Ink inkIn(const image::Image& shot, const graphics::Rect& part, const graphics::Color& background) {
    Ink ink;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int64_t y = int64_t(part.minY()); y < int64_t(std::ceil(part.maxY())); ++y)
        for (int64_t x = int64_t(part.minX()); x < int64_t(std::ceil(part.maxX())); ++x) {
            const graphics::Color c = pixelAt(shot, double(x), double(y));
            if (std::max({std::abs(c.red - background.red), std::abs(c.green - background.green),
                          std::abs(c.blue - background.blue)}) < 0.3)
                continue;
            ++ink.count;
            minX = std::min(minX, double(x)), minY = std::min(minY, double(y));
            maxX = std::max(maxX, double(x + 1)), maxY = std::max(maxY, double(y + 1));
        }
    if (ink.count > 0) ink.box = {{minX, minY}, {maxX - minX, maxY - minY}};
    return ink;
}

// The first shown image view under the view that holds the image.
const ui::ImageView* imageViewOf(const ui::View* v, const std::shared_ptr<const ui::Image>& image) {
    if (!v || v->isHidden()) return nullptr;
    if (const auto* view = dynamic_cast<const ui::ImageView*>(v); view && view->image() == image) return view;
    for (const auto& sub : v->subviews())
        if (const auto* found = imageViewOf(sub.get(), image)) return found;
    return nullptr;
}

// The small icons of the panels' rows are drawn whole at a size that reads: a drop-down row's
// arrow is a triangle several points long, not a dot; a group's kind indicator holds the whole
// folder inside its circle, not the top of a larger one.
TEST_F(EditorScreenPictureTest, TheRowsSmallIconsAreDrawnWhole) {
    test::useProgramLook();
    open();
    const std::optional<GUID> group =
        addLayer(animationEditor(), AddLayerInDrawingAction{LayerType::group, {}, std::nullopt, 0, true});
    ASSERT_TRUE(group);
    ed().setSelectedLayer(*group);
    view().panels().togglePanels(true, true, false);
    settle(40);
    inBothThemes("row-icons", [&](const image::Image& shot, Theme) {
        const ui::View* blendMode = find("inspector.blend_mode_" + group->text());
        ASSERT_TRUE(blendMode) << "the group's blend mode row";
        const ui::ImageView* arrow = imageViewOf(blendMode, Icon::layer_properties_dropdown_disclosure_arrow.image());
        ASSERT_TRUE(arrow) << "the row's disclosure arrow";
        const graphics::Rect arrowBox = onScreen(arrow);
        const Ink arrowInk = inkIn(shot, arrowBox, pixelAt(shot, arrowBox.minX(), arrowBox.minY()));
        EXPECT_GE(arrowInk.box.height(), 6) << "the arrow is about as tall as its view";
        EXPECT_GE(arrowInk.box.width(), 3);
        EXPECT_GT(arrowInk.box.height(), arrowInk.box.width()) << "it points along the row";

        auto* row = dynamic_cast<LayerCell*>(find("layers.row." + group->text()));
        ASSERT_TRUE(row) << "the group's row";
        const graphics::Rect badge = onScreen(row->secondaryThumbnail().button().get());
        ASSERT_EQ(badge.width(), 22) << "the kind indicator";
        const Ink folder = inkIn(shot, badge, pixelAt(shot, badge.minX() - 2, (badge.minY() + badge.height() / 2)));
        EXPECT_TRUE(within(folder.box, {{badge.minX() + 2, badge.minY() + 2}, {badge.width() - 4, badge.height() - 4}}))
            << "the folder lies inside the circle, its edges uncut";
        EXPECT_GE(folder.box.width(), 12);
        EXPECT_GT(folder.box.maxY(), (badge.minY() + badge.height() / 2) + 4) << "down to the folder's bottom";
    });
}

// The path tool's item pressed while its tool is chosen presents the ready-made shapes on the item:
// the title over the nine shapes, two columns of five rows, whole inside the popover and the
// window; pictured with the item.
TEST_F(EditorScreenPictureTest, ThePathItemPressedAgainShowsTheShapes) {
    test::useProgramLook();
    open();
    std::shared_ptr<ToolbarItem> pathItem;
    for (const auto& group : view().toolbars().leftToolbar()->groups())
        for (const auto& item : group->items)
            if (item->accessibilityId == "editor/tool/path") pathItem = item;
    ASSERT_TRUE(pathItem);
    pathItem->pressed();
    settle(10);
    ASSERT_EQ(ed().selectedTool(), ToolType::path);
    EXPECT_FALSE(find("shapePresets")) << "the first press chooses the tool";
    pathItem->pressed();
    settle(10);
    const ui::View* button = find("editor/tool/path");
    ASSERT_TRUE(button);
    const ui::View* grid = find("shapePresets");
    ASSERT_TRUE(grid) << "the second press presents the shapes";
    const Popover* popover = popoverAround(grid);
    ASSERT_TRUE(popover);
    const auto shapes = std::dynamic_pointer_cast<ShapePresetPopover>(popover->viewController);
    ASSERT_TRUE(shapes && shapes->label());
    partInBothThemes("shape-presets", [&] { return std::vector<const ui::View*>{popover, button}; }, [&](Theme) {
        ASSERT_EQ(find("shapePresets"), grid) << "still presented";
        const graphics::Rect box = onScreen(popover);
        EXPECT_TRUE(within(box, {{0, 0}, {1920, 1080}})) << "inside the window";
        const graphics::Rect g = onScreen(grid);
        EXPECT_EQ(g.size, (graphics::Size{2 * ShapePresetPopover::ITEM_SIDE, 5 * ShapePresetPopover::ITEM_SIDE}));
        EXPECT_TRUE(within(g, box));
        EXPECT_EQ(shapes->label()->text(), "Add Shape");
        // The label runs the grid's width from its inset; its text ends inside the popover.
        const graphics::Rect label = onScreen(shapes->label().get());
        const graphics::Size text = shapes->label()->intrinsicContentSize();
        EXPECT_TRUE(within({label.origin, text}, box)) << "the title's text inside the popover";
        EXPECT_LE(label.maxY(), g.minY() + 0.5) << "over the shapes";
        for (int64_t i = 0; i < ShapePresetPopover::SHAPE_COUNT; ++i) {
            const ui::View* cell = find("shapePresets." + std::to_string(i));
            EXPECT_EQ(onScreen(cell).origin, (graphics::Point{g.minX() + double(i % 2) * ShapePresetPopover::ITEM_SIDE,
                                                              g.minY() + double(i / 2) * ShapePresetPopover::ITEM_SIDE}))
                << "shape " << i;
            EXPECT_TRUE(showsAnIcon(cell)) << "shape " << i;
        }
        // Beside the item it points at.
        const graphics::Rect b = onScreen(button);
        EXPECT_GE(box.minX(), b.maxX() - 0.5);
        const double middle = (b.minY() + b.maxY()) / 2;
        EXPECT_LE(box.minY(), middle);
        EXPECT_GE(box.maxY(), middle);
    });
}

// An effect's row in the properties, the effect selected, presents its actions from the row:
// Rename and Copy, Deselect and Delete, Rasterize Effects, each row whole inside the popover and
// the window; pictured with the effect's row.
TEST_F(EditorScreenPictureTest, AnEffectRowsActions) {
    test::useProgramLook();
    open();
    const std::optional<GUID> pixel =
        addLayer(animationEditor(), AddLayerInDrawingAction{LayerType::pixel, {}, std::nullopt, 0, true});
    ASSERT_TRUE(pixel);
    const auto blur = addEffect(animationEditor(), LayerType::gaussianBlurEffect, *animationEditor().currentClip()->layers[*pixel]);
    ASSERT_TRUE(blur);
    ed().setSelectedLayer(*pixel);
    view().panels().togglePanels(false, true, false);
    settle(20);
    auto* row = dynamic_cast<LayerCell*>(find("layers.row." + blur->id().text()));
    ASSERT_TRUE(row) << "the effect's row in the properties";
    const auto list = row->layersView.lock();
    ASSERT_TRUE(list && list->actions());
    list->actions()->select(blur->id(), false);
    settle(10);
    row = dynamic_cast<LayerCell*>(find("layers.row." + blur->id().text()));
    ASSERT_TRUE(row);
    list->actions()->presentActions(*list, *row, blur->id());
    settle(10);
    const ui::View* menu = find("editor/effects/actions");
    ASSERT_TRUE(menu) << "presented from the row";
    const Popover* popover = popoverAround(menu);
    ASSERT_TRUE(popover);
    const std::pair<const char*, const char*> entries[] = {{"actions.editor.rename", "Rename"},
                                                           {"actions.editor.copy", "Copy"},
                                                           {"actions.editor.deselect", "Deselect"},
                                                           {"actions.editor.delete", "Delete"},
                                                           {"actions.layer.action.rasterize_effects", "Rasterize Effects"}};
    partInBothThemes("effect-actions", [&] { return std::vector<const ui::View*>{popover, find("layers.row." + blur->id().text())}; },
                     [&](Theme) {
        ASSERT_EQ(find("editor/effects/actions"), menu) << "still presented";
        const graphics::Rect box = onScreen(popover);
        EXPECT_TRUE(within(box, {{0, 0}, {1920, 1080}})) << "inside the window";
        double above = box.minY();
        for (const auto& [entry, text] : entries) {
            const auto* row = dynamic_cast<const ListCellView*>(find(entry));
            ASSERT_TRUE(row) << entry;
            const graphics::Rect r = onScreen(row);
            EXPECT_TRUE(within(r, box)) << entry << " whole inside the popover";
            EXPECT_GE(r.minY(), above - 0.5) << entry << " below the one before";
            above = r.maxY();
            EXPECT_EQ(row->label()->text(), text);
            EXPECT_LE(row->label()->intrinsicContentSize().width, row->label()->bounds().width() + 0.5)
                << entry << " fits unshrunk";
            EXPECT_TRUE(showsAnIcon(row)) << entry;
        }
    });
}

// A vector square of the colour in world units.
VectorLayerShape square(const Rect& r, const graphics::Color& colour) {
    return test::squareShape(r, Fill::color({float(colour.red), float(colour.green), float(colour.blue), 1}));
}

// How many of the picture's pixels are mostly of one channel (0 blue, 1 green, 2 red).
int64_t pixelsOf(const ui::Image& picture, size_t channel) {
    const std::shared_ptr<const image::Image>& p = picture.pixels();
    if (!p) return 0;
    int64_t count = 0;
    for (size_t i = 0; i + 3 < p->pixels.size(); i += 4) {
        bool only = std::to_integer<int>(p->pixels[i + channel]) > 200;
        for (size_t other = 0; other < 3; ++other)
            if (other != channel) only = only && std::to_integer<int>(p->pixels[i + other]) < 60;
        count += only;
    }
    return count;
}

// The layers panel's row of a layer shows the layer's artwork within a second of display
// refreshes (pictures in light and dark), and again within a second of an edit of it.
TEST_F(EditorScreenPictureTest, ALayersRowShowsItsArtworkWithinASecondOfTheEdit) {
    // The program's icons and SVG drawing, whatever ran before in this process.
    test::useProgramLook();
    open({1024, 768});
    const std::optional<GUID> id = addLayer(
        animationEditor(), AddLayerInDrawingAction{LayerType::vector,
                                                   [](BaseLayer& layer) {
                                                       static_cast<VectorLayer&>(layer).shapes.push_back(
                                                           square({{40, 40}, {240, 180}}, {1, 0, 0, 1}));
                                                   },
                                                   std::nullopt, 0, true});
    ASSERT_TRUE(id);
    view().panels().togglePanels(true, true, false);
    settle(40);
    const auto panel = view().panels().layersPanel();
    ASSERT_TRUE(panel);
    ThumbnailManager& thumbnails = *engine->thumbnailManager();
    // The picture the row's thumbnail shows; none while it shows none.
    const auto shown = [&]() -> std::shared_ptr<const ui::Image> {
        const auto cell = std::dynamic_pointer_cast<LayerCell>(panel->layersView()->collectionView()->cell(*id));
        return cell ? cell->primaryThumbnail().button()->image() : nullptr;
    };
    // Display refreshes of the stepped clock, each waiting for the thumbnail work it started, until
    // done() holds; false when a second's refreshes were not enough.
    const auto withinASecond = [&](const std::function<bool()>& done) {
        for (int frame = 1; frame <= 60; ++frame) {
            testkit::advanceAndDrain(clock, std::chrono::microseconds(16'667));
            EXPECT_TRUE(testkit::drainUntil([&] { return thumbnails.activeThumbnailRefreshTask.isDone(); },
                                            std::chrono::seconds(30)));
            engine->renderer()->waitForLastCommandBuffer();
            dispatch::drainMainQueue();
            window->update();
            if (done()) return true;
        }
        return false;
    };
    ASSERT_TRUE(withinASecond([&] {
        const auto picture = shown();
        return picture && pixelsOf(*picture, 2) > 20;
    })) << "the row shows the red square";
    for (const Theme theme : THEME_ALL_CASES) {
        setTheme(theme);
        const std::string name = std::string("layer-row-thumbnail-") + (theme == Theme::dark ? "dark" : "light");
        testkit::expectGoldenPicture("layers", name, writePNG(name));
    }

    // The square turns blue.
    const auto layer = std::dynamic_pointer_cast<VectorLayer>(animationEditor().currentClip()->layers[*id]);
    ASSERT_TRUE(layer);
    layer->shapes.front().fill = Fill::color({0, 0, 1, 1});
    layer->lastModifiedDate = Date::now();
    animationEditor().currentClip()->markLayerAsUpdated(*id);
    animationEditor().onDidAddUndoableAction();
    ed().refresh();
    EXPECT_TRUE(withinASecond([&] {
        const auto picture = shown();
        return picture && pixelsOf(*picture, 0) > 20 && pixelsOf(*picture, 2) == 0;
    })) << "the edit reaches the row";
}

// Leaving the editor renders the project's picture: its card on the start screen shows the
// artwork within a second of display refreshes (pictures in light and dark).
TEST_F(EditorScreenPictureTest, TheProjectsCardShowsTheArtworkTheEditorLeft) {
    test::useProgramLook();
    open({1024, 768});
    ASSERT_TRUE(addLayer(animationEditor(), AddLayerInDrawingAction{LayerType::vector,
                                                                    [](BaseLayer& layer) {
                                                                        static_cast<VectorLayer&>(layer).shapes.push_back(
                                                                            square({{40, 40}, {240, 180}}, {1, 0, 0, 1}));
                                                                    },
                                                                    std::nullopt, 0, true}));
    settle();
    screen->goToProjects();
    ASSERT_TRUE(testkit::drainUntil([&] { return screen->isClosed(); }));
    settle();
    engine->resourceManager()->waitForAllResourceSaveTasks();

    // The start screen in the editor's place.
    const auto client = std::make_shared<test::LibraryClient>();
    const auto projects = std::make_shared<LibraryViewController>();
    projects->inject(nullptr, engine, std::nullopt, std::nullopt, std::nullopt, false,
                     graphics::Rect{{0, 0}, {1024, 768}}, client);
    window->setRootViewController(projects);
    ThumbnailManager& thumbnails = *engine->thumbnailManager();
    const auto shown = [&]() -> std::shared_ptr<const ui::Image> {
        const auto cell = std::dynamic_pointer_cast<LibraryCell>(projects->collectionView()->cell(project->id()));
        return cell ? cell->imageView()->image() : nullptr;
    };
    bool red = false;
    for (int frame = 1; frame <= 60 && !red; ++frame) {
        testkit::advanceAndDrain(clock, std::chrono::microseconds(16'667));
        EXPECT_TRUE(testkit::drainUntil([&] { return thumbnails.activeThumbnailRefreshTask.isDone(); },
                                        std::chrono::seconds(30)));
        dispatch::drainMainQueue();
        window->update();
        const auto picture = shown();
        red = picture && pixelsOf(*picture, 2) > 20;
    }
    ASSERT_TRUE(red) << "the card shows the red square within a second";
    for (const Theme theme : THEME_ALL_CASES) {
        setCurrentTheme(theme);
        window->setOverrideUserInterfaceStyle(uiStyle(theme));
        applyThemeForTraitCollection(*projects);
        settle();
        const std::string name = std::string("project-card-thumbnail-") + (theme == Theme::dark ? "dark" : "light");
        testkit::expectGoldenPicture("library", name, writePNG(name));
    }
    window->setRootViewController(nullptr);
}

}  // namespace
}  // namespace pemlark::editorscreentest
