/*
 * Builds inspector pages whose controls read and write one shared GalleryModel through small
 * callbacks. A control reads its value from the model when asked and writes the reported value
 * back; some also append a line to events or call didChange(), which tells the screen to refresh.
 * The callbacks own the model through a shared pointer, except those of the segmented control,
 * which the model itself owns and which therefore refer back weakly. The groups can be built again
 * for the same model: the ids are fixed texts, and the segmented control and the list button are
 * reused.
 */
#pragma once
// A settings page with every control kind of the inspector, over a small model the controls edit:
// titled and untitled groups, one without background, a second tab, a dropdown with groups and a
// button, a library row, a sub-page and a shortcut row. For the headless pictures, the session
// under Xvfb and the benchmarks; the model counts what the controls report.
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::inspectortest {

// Has to live in a shared_ptr, since the groups are built from one and their callbacks keep it
// alive for as long as the controls exist.
struct GalleryModel {
    float opacity = 0.65f;
    float size = 10;
    bool visible = true;
    bool locked = false;
    // Matches an item title in galleryBlendModes(), here the one in the "Darken" group; the
    // dropdown stores titles and no other key.
    std::string blendMode = "Multiply";
    Fill fill = Fill::color(RGBAColor(0.85f, 0.35f, 0.2f, 1));
    Fill stroke;
    std::string name = "Walk cycle";
    float spacing = 0.5f;
    int64_t width = 1920, height = 1080;
    Transform transform;
    // The value of a segment, not a position by itself: 0 is Left, 1 Centre, 2 Right.
    int64_t alignment = 1;
    std::string texture = "Grain";
    KeyboardShortcut shortcut{KeyboardModifierKey::command, "k"};
    // Becomes false when the shortcut row reports no shortcut; the field above then holds the
    // fallback.
    bool customShortcut = true;
    // Filled in the order the controls report and not cleared here. Opacity, locked, fill, stroke,
    // name and resolution leave no entry, so an unchanged list does not mean an unchanged model.
    std::vector<std::string> events;
    // Also told each opacity the slider reports (an editing screen records it).
    std::function<void(const ContinuousValue<float>&)> onOpacity;
    // After every change a control made (the screen refreshes its inspector).
    std::function<void()> changed;
    // The listener is optional, and calling an empty std::function would throw. Callbacks write
    // their field before calling this, so the listener reads the new value.
    void didChange() const {
        if (changed) changed();
    }
    // Null until galleryGroups() runs for the first time on this model.
    std::shared_ptr<SegmentedControl<int64_t>> segments;
    // Made once with the model, so groups built later show the same button object.
    std::shared_ptr<Button> listButton = Button::make(ui::ButtonType::system);

    // Sets what a plain initialiser cannot express. The five transform values 120, -40, 0.5, 1 and
    // 1.5 all differ, so a field wired to the wrong value is visible on the page.
    GalleryModel() {
        GradientFill g;
        g.gradient.add(RGBAColor(0.2f, 0.5f, 1, 1), 0);
        g.gradient.add(RGBAColor(1, 0.8f, 0.1f, 1), 1);
        stroke = Fill::gradient(g);
        transform.position = {120, -40};
        transform.rotation = 0.5f;
        transform.scale = {1, 1.5f};
        listButton->setTitle("Import blend modes");
    }
};

// The items carry a title and no data, so whoever handles a choice has to go by the title.
inline std::vector<DropdownControl::Group> galleryBlendModes() {
    // Takes the titles by value, which lets the loop move them out.
    const auto items = [](std::vector<std::string> titles) {
        std::vector<DropdownControl::Item> out;
        for (auto& t : titles) out.push_back({.title = std::move(t)});
        return out;
    };
    return {{"Basic", items({"Normal", "Erase"})},
            {"Darken", items({"Darken", "Multiply", "Color Burn"})},
            {"Lighten", items({"Lighten", "Screen", "Add"})}};
}

// The group builders capture by reference and use m and percent while this function runs. The
// control callbacks outlive the call, so they copy m instead; a reference to the parameter would
// dangle.
inline std::vector<InspectorControlGroup> galleryGroups(const std::shared_ptr<GalleryModel>& m,
                                                        std::function<std::shared_ptr<ui::ViewController>()> subPage = {}) {
    // Created on the first call only. A later call for the same model puts the same control into
    // the new groups, with its callbacks already in place.
    if (!m->segments) {
        m->segments = SegmentedControl<int64_t>::create({{"Left", 0}, {"Centre", 1}, {"Right", 2}});
        // The model holds the control: its callbacks hold the model weakly.
        const std::weak_ptr<GalleryModel> weak = m;
        m->segments->setCallbacks(
            [weak] {
                // With the model gone there is no selection to report, so the answer is nullopt.
                const auto model = weak.lock();
                return model ? std::optional<int64_t>(model->alignment) : std::nullopt;
            },
            [weak](const int64_t& v) {
                if (const auto model = weak.lock()) {
                    // Stores the value and logs it, but does not call didChange(), so picking a
                    // segment causes no refresh through the model.
                    model->alignment = v;
                    model->events.push_back("alignment " + std::to_string(v));
                }
            });
    }
    const auto percent = std::make_shared<PercentageFloatFormat>(0);
    return InspectorControlGroup::nonEmptyGroups([&](NonEmptyInspectorControlGroupsBuilder& screen) {
        screen.add(InspectorControlGroup::build("Layer", [&](InspectorControlGroupBuilder& g) {
            g.add(SliderControl{.id = GUID("gallery.opacity"), .label = "Opacity",
                                .current = [m] { return m->opacity; },
                                .onChange = [m](const ContinuousValue<float>& v) {
                                    // The field is written first, so both onOpacity and the
                                    // refresh find the new opacity. onOpacity gets the whole value
                                    // with its gesture state, which a recorder needs to tell a
                                    // drag's start from its end.
                                    m->opacity = v.currentValue;
                                    if (m->onOpacity) m->onOpacity(v);
                                    m->didChange();
                                },
                                .format = percent});
            g.add(DropdownControl{.id = GUID("gallery.blend"), .label = "Blend mode",
                                  .current = [m] { return m->blendMode; },
                                  .onChange = [m](const DropdownControl::Item& item, const DropdownControl::DropdownContext& c) {
                                      // The list is told to close before didChange(), so a refresh
                                      // started there comes after the dismissal was requested.
                                      m->blendMode = item.title;
                                      m->events.push_back("blend " + item.title);
                                      c.dismiss();
                                      m->didChange();
                                  },
                                  .options = galleryBlendModes(),
                                  .button = m->listButton});
            g.add(ToggleControl{.id = GUID("gallery.visible"), .label = "Visible", .current = [m] { return m->visible; },
                                .onChange = [m](bool on) {
                                    m->visible = on;
                                    m->events.push_back(on ? "visible on" : "visible off");
                                    m->didChange();
                                }});
            // disabledIf answers true at every call, which keeps this row in its disabled look.
            g.add(ToggleControl{.id = GUID("gallery.locked"), .label = "Locked (disabled)", .current = [m] { return m->locked; },
                                .onChange = [m](bool on) { m->locked = on; }, .disabledIf = [] { return true; }});
        }));
        screen.add(InspectorControlGroup::build("Transform", [&](InspectorControlGroupBuilder& g) {
            g.add(TransformControl{.id = GUID("gallery.transform"),
                                   .currentX = [m] { return m->transform.position.x; },
                                   .currentY = [m] { return m->transform.position.y; },
                                   .currentRotation = [m] { return m->transform.rotation; },
                                   .currentScaleX = [m] { return m->transform.scale.x; },
                                   .currentScaleY = [m] { return m->transform.scale.y; },
                                   .onChange = [m](const TransformChange& c) {
                                       // Only the parts present in the change are written. A
                                       // change carrying just newRotation = 1 leaves the position
                                       // at (120, -40) and the scale at (1, 1.5). Position comes
                                       // as a pair, the scale axes one by one.
                                       if (c.newPosition) m->transform.position = *c.newPosition;
                                       if (c.newRotation) m->transform.rotation = *c.newRotation;
                                       if (c.newScaleX) m->transform.scale.x = *c.newScaleX;
                                       if (c.newScaleY) m->transform.scale.y = *c.newScaleY;
                                       m->events.push_back("transform");
                                   }});
        }));
        screen.add(InspectorControlGroup::build("Style", [&](InspectorControlGroupBuilder& g) {
            g.add(ColorControl{.id = GUID("gallery.fill"), .label = "Fill", .current = [m] { return m->fill; },
                               .onChange = [m](const ContinuousValue<Fill>& v) { m->fill = v.currentValue; }});
            // The model's stroke starts as a gradient, and this row allows gradients; the fill row
            // above does not set that option.
            g.add(ColorControl{.id = GUID("gallery.stroke"), .label = "Stroke", .current = [m] { return m->stroke; },
                               .onChange = [m](const ContinuousValue<Fill>& v) { m->stroke = v.currentValue; },
                               .canSelectGradient = true});
            // Has no callbacks of its own, since the control got them when it was created above.
            g.add(SegmentControl{.id = GUID("gallery.alignment"), .label = "Alignment", .control = m->segments});
            g.add(SectionSeparatorControl{.id = GUID("gallery.separator"), .titleLabel = "Text", .showSeparatorLine = true});
            g.add(InputControl<std::string>{.id = GUID("gallery.name"), .label = "Name", .value = [m] { return m->name; },
                                            .onValueChange = [m](const std::string& v) { m->name = v; }});
            g.add(InputControl<float>{.id = GUID("gallery.size"), .label = "Size", .value = [m] { return m->size; },
                                      .onValueChange = [m](const float& v) {
                                          m->size = v;
                                          // The log drops the fraction while the model keeps it:
                                          // 12.7 is stored as 12.7 and logged as "size 12".
                                          m->events.push_back("size " + std::to_string(int(v)));
                                          m->didChange();
                                      }});
            // The two sides are independent: entering 1280 for the width leaves the height at
            // 1080.
            g.add(DualInputControl<int64_t>{.id = GUID("gallery.resolution"), .leftLabel = "W", .rightLabel = "H",
                                            .leftValue = [m] { return m->width; }, .rightValue = [m] { return m->height; },
                                            .onLeftValueChange = [m](const int64_t& v) { m->width = v; },
                                            .onRightValueChange = [m](const int64_t& v) { m->height = v; }});
        }));
        screen.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& g) {
            // A pick is logged, but the handle is ignored and the texture stays as it was, so the
            // row goes on showing "Grain".
            g.add(LibraryControl{.id = GUID("gallery.texture"), .label = "Texture", .resourceType = -2,
                                 .current = [m] { return m->texture; },
                                 .onChange = [m](const LibraryResourceHandle&) { m->events.push_back("texture"); }});
            // Receives an empty function when the caller passes no subPage.
            g.add(SubInspectorControl{.id = GUID("gallery.more"), .label = "More settings", .createSubInspector = subPage});
            g.add(KeyboardShortcutControl{.id = GUID("gallery.shortcut"), .label = "Show layers",
                                          .value = [m] { return KeyboardShortcutControl::Value{m->shortcut, m->customShortcut}; },
                                          .onValueChange = [m](const std::optional<KeyboardShortcut>& s) {
                                              // No value means the shortcut was cleared: the flag
                                              // turns false and the shortcut falls back to command
                                              // with "l". The model starts with "k", so clearing
                                              // is visible, and the log line shows the fallback.
                                              m->customShortcut = s.has_value();
                                              m->shortcut = s.value_or(KeyboardShortcut{KeyboardModifierKey::command, "l"});
                                              m->events.push_back("shortcut " + m->shortcut.description());
                                              m->didChange();
                                          }});
        }));
        // The group is changed after it is built: modify() turns off its background, so both
        // button rows stand without one.
        screen.add(InspectorControlGroup::build(std::nullopt, [&](InspectorControlGroupBuilder& g) {
                       g.add(ButtonControl{.id = GUID("gallery.reset"), .label = "Reset",
                                           .onPress = [m] { m->events.push_back("reset"); }});
                       // The stack has one id for the row; the two buttons inside it are made
                       // without ids and differ by label and callback.
                       g.add(ButtonStackControl{.id = GUID("gallery.stack"),
                                                .buttons = {ButtonControl{.label = "Cancel", .onPress = [m] { m->events.push_back("cancel"); }},
                                                            ButtonControl{.label = "Done", .onPress = [m] { m->events.push_back("done"); }}}});
                   })->modify([](InspectorControlGroup& g) { g.visibleBackground = false; }));
    });
}

// The second tab: a short list of its own.
inline std::vector<InspectorControlGroup> gallerySecondTab(const std::shared_ptr<GalleryModel>& m) {
    // This "Opacity" edits the model's spacing, so moving it leaves the first tab's opacity alone.
    // The switch below always reads true and ignores changes, so a refresh shows it on again.
    return {InspectorControlGroup("Animation layer", nullptr, 0, {},
                                  {SliderControl{.id = GUID("gallery.second.opacity"), .label = "Opacity",
                                                 .current = [m] { return m->spacing; },
                                                 .onChange = [m](const ContinuousValue<float>& v) { m->spacing = v.currentValue; }},
                                   ToggleControl{.id = GUID("gallery.second.onion"), .label = "Onion skin",
                                                 .current = [] { return true; }, .onChange = [](bool) {}}})};
}

}  // namespace pemlark::inspectortest
