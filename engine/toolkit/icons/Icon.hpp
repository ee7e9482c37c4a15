/*
 * Gives interface pictures compile-time names, so a misspelt constant on a screen fails to build
 * instead of failing when the picture is asked for. The struct first declares the constants,
 * grouped by asset folder, and the second half of the header defines them with their text. A
 * screen passes an Icon around as a small value and calls image() when it needs the picture. A new
 * icon needs a declaration, a matching definition and a place in what all() returns; a bundle icon
 * also needs its entry in the icon table.
 */
#pragma once
// The named images of the interface, and the only way screens name one: an icon is its asset
// name, which the bundle's icon table ("Icons.json") maps to a picture. image() makes the picture
// on its first call, once per process, and every later call returns that same image; a bundle
// icon the table cannot give ends the program at that first call. A system-symbol icon is none
// where the system lacks its symbol (and the second name it tries). Plain values; image() from
// any thread.
#include <memory>
#include <span>
#include <string_view>

namespace pemlark {

namespace ui {
// A forward declaration is enough to return a shared pointer to an image. Code that looks inside
// the picture has to include the image's own header, and this widely usable header stays light.
class Image;
}

// An aggregate without constructors: the definitions below fill its fields by position, so the
// field order is part of the contract. Swapping asset and fallback would still compile, since both
// are string views, but would put each bundle name in the wrong field. Adding a constructor would
// also change how those braces are read.
struct Icon {
    // A view, not a copy of the text. The constants point at string literals, which live as long
    // as the program; an Icon built from a temporary string would be left pointing at freed
    // memory.
    std::string_view asset;
    // A symbol of the system's set, optional, trying fallback when asset gives none.
    bool systemSymbol = false;
    // Left empty by each bundle icon and by the brush editor tabs. Among the constants here only
    // system_circle_x sets it, so for the other system symbols there is no second name to try.
    std::string_view fallback;

    // Compares the three fields, the two names by their characters and not by address. An
    // Icon{"tools/brush"} built elsewhere therefore equals tools_brush, while the same text with
    // systemSymbol set to true does not.
    bool operator==(const Icon&) const = default;

    // The picture: made on the first call, then always the same object.
    [[nodiscard]] std::shared_ptr<const ui::Image> image() const;
    // Every icon below, bundle icons first, in the order of their folders.
    [[nodiscard]] static std::span<const Icon> all();

    // "tools/"
    static const Icon tools_pointer;
    // These are declared const and not constexpr because Icon is still incomplete inside its own
    // braces, and a constexpr member would need its value here. The definitions after the struct
    // add constexpr, so the values can be used in constant expressions only from there on.
    static const Icon tools_selection;
    static const Icon tools_brush;
    static const Icon tools_fill;
    static const Icon tools_eraser;
    static const Icon tools_pipette;
    static const Icon tools_smudge;
    static const Icon tools_text;
    static const Icon tools_path;
    static const Icon tools_gradient;
    static const Icon tools_bone;
    // Word order differs between the bone and mesh tools: the verb comes first in tools_add_bone
    // and tools_transform_bone, but last in tools_mesh_add, tools_mesh_cut and
    // tools_mesh_transform. The asset names follow the same order, so neither can be derived from
    // the other's pattern.
    static const Icon tools_add_bone;
    static const Icon tools_transform_bone;
    static const Icon tools_mesh;
    static const Icon tools_mesh_add;
    static const Icon tools_mesh_cut;
    static const Icon tools_mesh_transform;
    static const Icon tools_toolbox;
    static const Icon tools_back;

    // "tool_controls/"
    static const Icon tool_controls_add;
    // The folder part of a name may itself hold an underscore. Here it is "tool_controls" and the
    // rest is the file part, so splitting at the first underscore would give a folder that is not
    // used.
    static const Icon tool_controls_bone_position_editing;
    static const Icon tool_controls_bone_scale_editing;
    static const Icon tool_controls_bone_edit_binding;
    static const Icon tool_controls_bone_reset_binding;
    static const Icon tool_controls_cancel;
    // A separate asset from actions_clear_selection, as tool_controls_invert is from
    // actions_invert. The two folders may hold different pictures, so one should not be replaced
    // by the other just because the last words agree.
    static const Icon tool_controls_clear_selection;
    static const Icon tool_controls_crop;
    static const Icon tool_controls_feather;
    static const Icon tool_controls_flip_horizontally;
    static const Icon tool_controls_flip_vertically;
    static const Icon tool_controls_invert;
    static const Icon tool_controls_mask;
    static const Icon tool_controls_pivot;
    static const Icon tool_controls_snapping;
    static const Icon tool_controls_subtract;
    static const Icon tool_controls_freehand_path;
    // Four scaling modes have an icon each: uniform, freeform, perspective and warp. The constant
    // carries a picture only; which mode is in force has to be kept by the code that shows it.
    static const Icon tool_controls_uniform_scaling_mode;
    static const Icon tool_controls_freeform_scaling_mode;
    static const Icon tool_controls_perspective_scaling_mode;
    static const Icon tool_controls_warp_scaling_mode;
    // Nearest-neighbour sampling takes the closest pixel, while bilinear sampling blends the four
    // around a point. These two constants stand for that choice on screen and do not make it.
    static const Icon tool_controls_nearest_neighbor_filter;
    static const Icon tool_controls_bilinear_filter;
    static const Icon tool_controls_ellipse_selection_mode;
    static const Icon tool_controls_freehand_selection_mode;
    static const Icon tool_controls_rect_selection_mode;
    static const Icon tool_controls_replace;
    static const Icon tool_controls_more;
    static const Icon tool_controls_circle_shape;
    // Three constants with "rect" in their names are easy to mix up: this one,
    // tool_controls_rect_selection_mode above and shapes_rect in the "shapes/" folder. Each has
    // its own asset name and compares unequal to the others.
    static const Icon tool_controls_rect_shape;
    static const Icon tool_controls_rounded_rect_shape;
    static const Icon tool_controls_edit_auto_shape;
    static const Icon tool_controls_pixel_layer_transform_reset;

    // "actions/"
    static const Icon actions_clear;
    static const Icon actions_clear_selection;
    static const Icon actions_close;
    // Its counterpart is actions_separate_x_and_y, which stands much further down this group. A
    // change to one of the pair usually means looking at the other as well.
    static const Icon actions_collapse_x_and_y;
    // One icon for each kind of control point: asymmetric, corner, disconnected and symmetric. A
    // new kind would need its own constant, as Icon has no field to tell variants apart.
    static const Icon actions_control_point_asymmetric;
    static const Icon actions_control_point_corner;
    static const Icon actions_control_point_disconnected;
    static const Icon actions_control_point_symmetric;
    static const Icon actions_convert_drawing_to_animation_layers;
    static const Icon actions_copy;
    static const Icon actions_create_selection;
    static const Icon actions_create_vector_group;
    static const Icon actions_create_vector_layer;
    static const Icon actions_cut;
    static const Icon actions_duplicate;
    static const Icon actions_edit_guide_properties;
    static const Icon actions_export;
    static const Icon actions_go_to_library;
    static const Icon actions_go_to_projects;
    static const Icon actions_help;
    static const Icon actions_import;
    static const Icon actions_invert;
    // Not the same icon as layer_controls_alpha_lock, whose words are the other way round and
    // whose asset lies in another folder.
    static const Icon actions_lock_alpha;
    static const Icon actions_merge_all;
    static const Icon actions_merge_down;
    static const Icon actions_merge_layer_mask;
    static const Icon actions_open_path;
    // Closing a path, not a screen: actions_close is a different constant, and
    // general_close_button is a third one with yet another asset.
    static const Icon actions_close_path;
    static const Icon actions_paste;
    static const Icon actions_rasterize;
    static const Icon actions_rename;
    static const Icon actions_reverse;
    static const Icon actions_select_as_current;
    static const Icon actions_separate_x_and_y;
    static const Icon actions_settings;
    static const Icon actions_select_multiple_drawings;
    static const Icon actions_toggle_guides;
    static const Icon actions_toggle_ruler;

    // "features/"
    static const Icon features_effects;
    // The pair is declared with out before in, and the definitions keep that order. Since the two
    // names differ by one short word, check which of them a button shows in each state when
    // changing it.
    static const Icon features_fullscreen_out;
    static const Icon features_fullscreen_in;
    static const Icon features_layers;
    static const Icon features_properties;
    static const Icon features_undo;
    static const Icon features_redo;
    static const Icon features_magnetic_timeline;
    static const Icon features_transform_hierarchy;
    static const Icon features_keyframe_mode;
    // The names image_sequence, audio, image and video occur here and again under "general/". For
    // example, features_audio is "features/audio" and general_audio is "general/audio", two
    // entries in the icon table that can be changed independently.
    static const Icon features_image_sequence;
    static const Icon features_audio;
    static const Icon features_image;
    static const Icon features_video;

    // "layers/"
    static const Icon layers_camera;
    // The prefix of this group is the plural "layers", while the next two groups use the singular
    // in "layer_controls" and "layer_properties". A name with the wrong form does not compile as a
    // constant, but inside an asset string it would go unnoticed by the compiler.
    static const Icon layers_curves;
    static const Icon layers_group;
    static const Icon layers_symbol;
    static const Icon layers_pixel;
    static const Icon layers_vector;
    static const Icon layers_vector_group;

    // "layer_controls/"
    static const Icon layer_controls_clipping_mask;
    static const Icon layer_controls_closed_arrow;
    static const Icon layer_controls_delete;
    static const Icon layer_controls_folder;
    // The number belongs to the asset name, which makes this a second folder icon and not a size
    // passed to layer_controls_folder. Both need their own entry in the table.
    static const Icon layer_controls_folder_38;
    // An Icon has no state of its own, so a control with two looks has two constants. Lock, sound
    // and visibility each come as such a pair in this group, and the caller picks one whenever its
    // state changes.
    static const Icon layer_controls_lock_closed;
    static const Icon layer_controls_lock_open;
    static const Icon layer_controls_alpha_lock;
    static const Icon layer_controls_onion_skin;
    static const Icon layer_controls_sound_off;
    static const Icon layer_controls_sound_on;
    // The arrow is its own asset beside features_transform_hierarchy, which names the feature in
    // another folder.
    static const Icon layer_controls_transform_hierarchy_arrow;
    static const Icon layer_controls_visibility_off;
    static const Icon layer_controls_visibility_on;
    static const Icon layer_controls_show_all_properties;

    // "layer_properties/"
    static const Icon layer_properties_dropdown_disclosure_arrow;

    // "effects/"
    static const Icon effects_blur;
    static const Icon effects_chroma_key;
    static const Icon effects_drop_shadow;
    static const Icon effects_sharpness;
    static const Icon effects_halftone;
    // Shares its last word with tools_mesh, as effects_perspective shares one with
    // tool_controls_perspective_scaling_mode. The prefix decides which asset is used.
    static const Icon effects_mesh;
    static const Icon effects_perspective;
    static const Icon effects_stroke;
    static const Icon effects_warp;
    static const Icon effects_orient_along_motion_path;
    static const Icon effects_spin;

    // "playback_controls/"
    static const Icon playback_controls_eject;
    // Written un_eject in the constant and in the asset, with the underscore; "uneject" would
    // match nothing declared here.
    static const Icon playback_controls_un_eject;
    static const Icon playback_controls_fast_forward;
    static const Icon playback_controls_fast_reverse;
    static const Icon playback_controls_loop;
    static const Icon playback_controls_next_frame;
    static const Icon playback_controls_previous_frame;
    static const Icon playback_controls_play;
    // Play and pause are two constants, so a button that alternates between them has to change its
    // icon itself.
    static const Icon playback_controls_pause;
    static const Icon playback_controls_record_audio;
    static const Icon playback_controls_stop;

    // "color_picker/"
    static const Icon color_picker_classic;
    static const Icon color_picker_palettes;
    // The colour picker's own pipette, apart from tools_pipette in the toolbar's folder.
    static const Icon color_picker_pipette;
    static const Icon color_picker_values;
    static const Icon color_picker_wheel;

    // "easing_curve/"
    static const Icon easing_curve_ease_in_out;
    // The word "ease" follows the folder name and is part of the file name, so the constant reads
    // easing_curve_ease_in for "easing_curve/ease_in". The linear curve keeps it too, as
    // ease_linear.
    static const Icon easing_curve_ease_in;
    static const Icon easing_curve_ease_out;
    static const Icon easing_curve_ease_linear;

    // "general/"
    static const Icon general_more;
    static const Icon general_add;
    static const Icon general_add_folder;
    static const Icon general_back_arrow;
    static const Icon general_burger_menu;
    static const Icon general_close_button;
    static const Icon general_corrupted;
    static const Icon general_folder;
    static const Icon general_gif;
    static const Icon general_image_sequence;
    static const Icon general_image;
    static const Icon general_keyboard;
    static const Icon general_appearance;
    static const Icon general_video;
    static const Icon general_psd;
    static const Icon general_audio;
    static const Icon general_backup;
    // The empty and the checked box are separate pictures, as are the open and closed link and the
    // disabled and enabled out_of_pegs icons further down. The suffix names the look, and nothing
    // here greys out or ticks a picture.
    static const Icon general_checkmark_empty;
    static const Icon general_checkmark_checked;
    static const Icon general_link_open;
    static const Icon general_link_closed;
    static const Icon general_out_of_pegs_disabled;
    static const Icon general_out_of_pegs_enabled;

    // "shapes/"
    static const Icon shapes_diamond;
    // These name the shapes themselves. The icons ending in _shape, such as
    // tool_controls_circle_shape, belong to another folder, and there the round one is called
    // circle while here it is ellipse.
    static const Icon shapes_ellipse;
    static const Icon shapes_heart;
    static const Icon shapes_hexagon;
    static const Icon shapes_pentagon;
    static const Icon shapes_rect;
    static const Icon shapes_rounded_rect;
    static const Icon shapes_star;
    static const Icon shapes_triangle;

    // "path/"
    static const Icon path_center_alignment;
    static const Icon path_inside_alignment;
    static const Icon path_outside_alignment;
    // Cap styles describe the end of a stroke and join styles its corners. The word "round" occurs
    // in both sets, so path_cap_style_round and path_join_style_round must be kept apart.
    static const Icon path_cap_style_butt;
    static const Icon path_cap_style_round;
    static const Icon path_cap_style_square;
    static const Icon path_join_style_miter;
    static const Icon path_join_style_round;
    static const Icon path_join_style_bevel;

    // "brush_collection/"
    static const Icon brush_collection_sketching;
    static const Icon brush_collection_airbrush;
    static const Icon brush_collection_watercolor;
    static const Icon brush_collection_vector;

    // "brush_type/"
    static const Icon brush_types_vector_shape;
    // The one prefix among the bundle icons that differs from its folder: the constants say
    // brush_types, in the plural, but the assets lie in "brush_type/". Building an asset name from
    // the constant's name would miss both icons of this group.
    static const Icon brush_types_vector_stroke;

    // "view/"
    static const Icon view_keyframe;

    // "gizmo/"
    static const Icon gizmo_handle;

    // System symbols.
    static const Icon system_circle_x;
    // Despite the shared beginning, the brush_editor_tab constants have no bundle folder, unlike
    // brush_collection and brush_types. They are system symbols, so image() may return none for
    // them and a caller has to cope with a null picture.
    static const Icon brush_editor_tab_stroke;
    static const Icon brush_editor_tab_shape;
    static const Icon brush_editor_tab_grain;
    static const Icon brush_editor_tab_scatter;
    static const Icon brush_editor_tab_size;
    static const Icon brush_editor_tab_opacity;
    static const Icon brush_editor_tab_rotation;
    static const Icon brush_editor_tab_dual_brush;
    static const Icon brush_editor_tab_wet_mix;
    static const Icon brush_editor_tab_color_dynamics;
    static const Icon brush_editor_tab_general;
};

// Being inline, each definition may appear in every source file that includes this header and
// still be one object in the program. Without it the linker would find the same constant defined
// many times.
inline constexpr Icon Icon::tools_pointer{"tools/pointer"};
inline constexpr Icon Icon::tools_selection{"tools/selection"};
inline constexpr Icon Icon::tools_brush{"tools/brush"};
inline constexpr Icon Icon::tools_fill{"tools/fill"};
inline constexpr Icon Icon::tools_eraser{"tools/eraser"};
inline constexpr Icon Icon::tools_pipette{"tools/pipette"};
inline constexpr Icon Icon::tools_smudge{"tools/smudge"};
inline constexpr Icon Icon::tools_text{"tools/text"};
inline constexpr Icon Icon::tools_path{"tools/path"};
inline constexpr Icon Icon::tools_gradient{"tools/gradient"};
inline constexpr Icon Icon::tools_bone{"tools/bone"};
inline constexpr Icon Icon::tools_add_bone{"tools/add_bone"};
inline constexpr Icon Icon::tools_transform_bone{"tools/transform_bone"};
inline constexpr Icon Icon::tools_mesh{"tools/mesh"};
inline constexpr Icon Icon::tools_mesh_add{"tools/mesh_add"};
inline constexpr Icon Icon::tools_mesh_cut{"tools/mesh_cut"};
inline constexpr Icon Icon::tools_mesh_transform{"tools/mesh_transform"};
inline constexpr Icon Icon::tools_toolbox{"tools/toolbox"};
inline constexpr Icon Icon::tools_back{"tools/back"};
// A single value in the braces sets asset only; systemSymbol stays false and fallback empty, which
// is what makes this a bundle icon. The same form serves for each bundle icon down to
// gizmo_handle.
inline constexpr Icon Icon::tool_controls_add{"tool_controls/add"};
inline constexpr Icon Icon::tool_controls_bone_position_editing{"tool_controls/bone_position_editing"};
inline constexpr Icon Icon::tool_controls_bone_scale_editing{"tool_controls/bone_scale_editing"};
inline constexpr Icon Icon::tool_controls_bone_edit_binding{"tool_controls/bone_edit_binding"};
inline constexpr Icon Icon::tool_controls_bone_reset_binding{"tool_controls/bone_reset_binding"};
inline constexpr Icon Icon::tool_controls_cancel{"tool_controls/cancel"};
inline constexpr Icon Icon::tool_controls_clear_selection{"tool_controls/clear_selection"};
inline constexpr Icon Icon::tool_controls_crop{"tool_controls/crop"};
inline constexpr Icon Icon::tool_controls_feather{"tool_controls/feather"};
inline constexpr Icon Icon::tool_controls_flip_horizontally{"tool_controls/flip_horizontally"};
inline constexpr Icon Icon::tool_controls_flip_vertically{"tool_controls/flip_vertically"};
inline constexpr Icon Icon::tool_controls_invert{"tool_controls/invert"};
inline constexpr Icon Icon::tool_controls_mask{"tool_controls/mask"};
inline constexpr Icon Icon::tool_controls_pivot{"tool_controls/pivot"};
inline constexpr Icon Icon::tool_controls_snapping{"tool_controls/snapping"};
inline constexpr Icon Icon::tool_controls_subtract{"tool_controls/subtract"};
inline constexpr Icon Icon::tool_controls_freehand_path{"tool_controls/freehand_path"};
inline constexpr Icon Icon::tool_controls_uniform_scaling_mode{"tool_controls/uniform_scaling_mode"};
inline constexpr Icon Icon::tool_controls_freeform_scaling_mode{"tool_controls/freeform_scaling_mode"};
inline constexpr Icon Icon::tool_controls_perspective_scaling_mode{"tool_controls/perspective_scaling_mode"};
inline constexpr Icon Icon::tool_controls_warp_scaling_mode{"tool_controls/warp_scaling_mode"};
inline constexpr Icon Icon::tool_controls_nearest_neighbor_filter{"tool_controls/nearest_neighbor_filter"};
inline constexpr Icon Icon::tool_controls_bilinear_filter{"tool_controls/bilinear_filter"};
inline constexpr Icon Icon::tool_controls_ellipse_selection_mode{"tool_controls/ellipse_selection_mode"};
inline constexpr Icon Icon::tool_controls_freehand_selection_mode{"tool_controls/freehand_selection_mode"};
inline constexpr Icon Icon::tool_controls_rect_selection_mode{"tool_controls/rect_selection_mode"};
inline constexpr Icon Icon::tool_controls_replace{"tool_controls/replace"};
inline constexpr Icon Icon::tool_controls_more{"tool_controls/more"};
inline constexpr Icon Icon::tool_controls_circle_shape{"tool_controls/circle_shape"};
inline constexpr Icon Icon::tool_controls_rect_shape{"tool_controls/rect_shape"};
inline constexpr Icon Icon::tool_controls_rounded_rect_shape{"tool_controls/rounded_rect_shape"};
inline constexpr Icon Icon::tool_controls_edit_auto_shape{"tool_controls/edit_auto_shape"};
inline constexpr Icon Icon::tool_controls_pixel_layer_transform_reset{"tool_controls/pixel_layer_transform_reset"};
// The values are fixed at compile time, so the constants are ready before any code runs. Another
// static object may read them while it is being set up, whatever order the source files are
// initialised in.
inline constexpr Icon Icon::actions_clear{"actions/clear"};
inline constexpr Icon Icon::actions_clear_selection{"actions/clear_selection"};
inline constexpr Icon Icon::actions_close{"actions/close"};
inline constexpr Icon Icon::actions_collapse_x_and_y{"actions/collapse_x_and_y"};
inline constexpr Icon Icon::actions_control_point_asymmetric{"actions/control_point_asymmetric"};
inline constexpr Icon Icon::actions_control_point_corner{"actions/control_point_corner"};
inline constexpr Icon Icon::actions_control_point_disconnected{"actions/control_point_disconnected"};
inline constexpr Icon Icon::actions_control_point_symmetric{"actions/control_point_symmetric"};
inline constexpr Icon Icon::actions_convert_drawing_to_animation_layers{"actions/convert_drawing_to_animation_layers"};
inline constexpr Icon Icon::actions_copy{"actions/copy"};
inline constexpr Icon Icon::actions_create_selection{"actions/create_selection"};
inline constexpr Icon Icon::actions_create_vector_group{"actions/create_vector_group"};
inline constexpr Icon Icon::actions_create_vector_layer{"actions/create_vector_layer"};
inline constexpr Icon Icon::actions_cut{"actions/cut"};
inline constexpr Icon Icon::actions_duplicate{"actions/duplicate"};
inline constexpr Icon Icon::actions_edit_guide_properties{"actions/edit_guide_properties"};
inline constexpr Icon Icon::actions_export{"actions/export"};
inline constexpr Icon Icon::actions_go_to_library{"actions/go_to_library"};
inline constexpr Icon Icon::actions_go_to_projects{"actions/go_to_projects"};
inline constexpr Icon Icon::actions_help{"actions/help"};
inline constexpr Icon Icon::actions_import{"actions/import"};
inline constexpr Icon Icon::actions_invert{"actions/invert"};
inline constexpr Icon Icon::actions_lock_alpha{"actions/lock_alpha"};
inline constexpr Icon Icon::actions_merge_all{"actions/merge_all"};
inline constexpr Icon Icon::actions_merge_down{"actions/merge_down"};
inline constexpr Icon Icon::actions_merge_layer_mask{"actions/merge_layer_mask"};
inline constexpr Icon Icon::actions_open_path{"actions/open_path"};
inline constexpr Icon Icon::actions_close_path{"actions/close_path"};
inline constexpr Icon Icon::actions_paste{"actions/paste"};
inline constexpr Icon Icon::actions_rasterize{"actions/rasterize"};
inline constexpr Icon Icon::actions_rename{"actions/rename"};
inline constexpr Icon Icon::actions_reverse{"actions/reverse"};
inline constexpr Icon Icon::actions_select_as_current{"actions/select_as_current"};
inline constexpr Icon Icon::actions_separate_x_and_y{"actions/separate_x_and_y"};
inline constexpr Icon Icon::actions_settings{"actions/settings"};
inline constexpr Icon Icon::actions_select_multiple_drawings{"actions/select_multiple_drawings"};
inline constexpr Icon Icon::actions_toggle_guides{"actions/toggle_guides"};
inline constexpr Icon Icon::actions_toggle_ruler{"actions/toggle_ruler"};
// The compiler checks the constant's name but not the text in the braces. A slip in a string such
// as "features/effects" still builds, and shows only when image() is first called on that icon.
inline constexpr Icon Icon::features_effects{"features/effects"};
inline constexpr Icon Icon::features_fullscreen_out{"features/fullscreen_out"};
inline constexpr Icon Icon::features_fullscreen_in{"features/fullscreen_in"};
inline constexpr Icon Icon::features_layers{"features/layers"};
inline constexpr Icon Icon::features_properties{"features/properties"};
inline constexpr Icon Icon::features_undo{"features/undo"};
inline constexpr Icon Icon::features_redo{"features/redo"};
inline constexpr Icon Icon::features_magnetic_timeline{"features/magnetic_timeline"};
inline constexpr Icon Icon::features_transform_hierarchy{"features/transform_hierarchy"};
inline constexpr Icon Icon::features_keyframe_mode{"features/keyframe_mode"};
inline constexpr Icon Icon::features_image_sequence{"features/image_sequence"};
inline constexpr Icon Icon::features_audio{"features/audio"};
inline constexpr Icon Icon::features_image{"features/image"};
inline constexpr Icon Icon::features_video{"features/video"};
inline constexpr Icon Icon::layers_camera{"layers/camera"};
inline constexpr Icon Icon::layers_curves{"layers/curves"};
inline constexpr Icon Icon::layers_group{"layers/group"};
inline constexpr Icon Icon::layers_symbol{"layers/symbol"};
inline constexpr Icon Icon::layers_pixel{"layers/pixel"};
inline constexpr Icon Icon::layers_vector{"layers/vector"};
inline constexpr Icon Icon::layers_vector_group{"layers/vector_group"};
inline constexpr Icon Icon::layer_controls_clipping_mask{"layer_controls/clipping_mask"};
inline constexpr Icon Icon::layer_controls_closed_arrow{"layer_controls/closed_arrow"};
inline constexpr Icon Icon::layer_controls_delete{"layer_controls/delete"};
inline constexpr Icon Icon::layer_controls_folder{"layer_controls/folder"};
// The asset keeps the number after an underscore, exactly as in the constant. Dropping it would
// make this icon equal to layer_controls_folder and give the same picture twice.
inline constexpr Icon Icon::layer_controls_folder_38{"layer_controls/folder_38"};
inline constexpr Icon Icon::layer_controls_lock_closed{"layer_controls/lock_closed"};
inline constexpr Icon Icon::layer_controls_lock_open{"layer_controls/lock_open"};
inline constexpr Icon Icon::layer_controls_alpha_lock{"layer_controls/alpha_lock"};
inline constexpr Icon Icon::layer_controls_onion_skin{"layer_controls/onion_skin"};
inline constexpr Icon Icon::layer_controls_sound_off{"layer_controls/sound_off"};
inline constexpr Icon Icon::layer_controls_sound_on{"layer_controls/sound_on"};
inline constexpr Icon Icon::layer_controls_transform_hierarchy_arrow{"layer_controls/transform_hierarchy_arrow"};
inline constexpr Icon Icon::layer_controls_visibility_off{"layer_controls/visibility_off"};
inline constexpr Icon Icon::layer_controls_visibility_on{"layer_controls/visibility_on"};
inline constexpr Icon Icon::layer_controls_show_all_properties{"layer_controls/show_all_properties"};
// The only icon of its folder. The table key is the full text with the folder, so
// "dropdown_disclosure_arrow" alone would be a different name.
inline constexpr Icon Icon::layer_properties_dropdown_disclosure_arrow{"layer_properties/dropdown_disclosure_arrow"};
inline constexpr Icon Icon::effects_blur{"effects/blur"};
inline constexpr Icon Icon::effects_chroma_key{"effects/chroma_key"};
inline constexpr Icon Icon::effects_drop_shadow{"effects/drop_shadow"};
inline constexpr Icon Icon::effects_sharpness{"effects/sharpness"};
inline constexpr Icon Icon::effects_halftone{"effects/halftone"};
inline constexpr Icon Icon::effects_mesh{"effects/mesh"};
inline constexpr Icon Icon::effects_perspective{"effects/perspective"};
inline constexpr Icon Icon::effects_stroke{"effects/stroke"};
inline constexpr Icon Icon::effects_warp{"effects/warp"};
inline constexpr Icon Icon::effects_orient_along_motion_path{"effects/orient_along_motion_path"};
inline constexpr Icon Icon::effects_spin{"effects/spin"};
// Renaming a constant does not touch its asset, and renaming an asset does not touch the constant.
// Either can change alone, provided the string here and the key in the icon table stay the same.
inline constexpr Icon Icon::playback_controls_eject{"playback_controls/eject"};
inline constexpr Icon Icon::playback_controls_un_eject{"playback_controls/un_eject"};
inline constexpr Icon Icon::playback_controls_fast_forward{"playback_controls/fast_forward"};
inline constexpr Icon Icon::playback_controls_fast_reverse{"playback_controls/fast_reverse"};
inline constexpr Icon Icon::playback_controls_loop{"playback_controls/loop"};
inline constexpr Icon Icon::playback_controls_next_frame{"playback_controls/next_frame"};
inline constexpr Icon Icon::playback_controls_previous_frame{"playback_controls/previous_frame"};
inline constexpr Icon Icon::playback_controls_play{"playback_controls/play"};
inline constexpr Icon Icon::playback_controls_pause{"playback_controls/pause"};
inline constexpr Icon Icon::playback_controls_record_audio{"playback_controls/record_audio"};
inline constexpr Icon Icon::playback_controls_stop{"playback_controls/stop"};
inline constexpr Icon Icon::color_picker_classic{"color_picker/classic"};
inline constexpr Icon Icon::color_picker_palettes{"color_picker/palettes"};
inline constexpr Icon Icon::color_picker_pipette{"color_picker/pipette"};
inline constexpr Icon Icon::color_picker_values{"color_picker/values"};
inline constexpr Icon Icon::color_picker_wheel{"color_picker/wheel"};
inline constexpr Icon Icon::easing_curve_ease_in_out{"easing_curve/ease_in_out"};
inline constexpr Icon Icon::easing_curve_ease_in{"easing_curve/ease_in"};
inline constexpr Icon Icon::easing_curve_ease_out{"easing_curve/ease_out"};
// The full asset is "easing_curve/ease_linear", not "easing_curve/linear".
inline constexpr Icon Icon::easing_curve_ease_linear{"easing_curve/ease_linear"};
inline constexpr Icon Icon::general_more{"general/more"};
inline constexpr Icon Icon::general_add{"general/add"};
inline constexpr Icon Icon::general_add_folder{"general/add_folder"};
inline constexpr Icon Icon::general_back_arrow{"general/back_arrow"};
inline constexpr Icon Icon::general_burger_menu{"general/burger_menu"};
inline constexpr Icon Icon::general_close_button{"general/close_button"};
inline constexpr Icon Icon::general_corrupted{"general/corrupted"};
inline constexpr Icon Icon::general_folder{"general/folder"};
inline constexpr Icon Icon::general_gif{"general/gif"};
// Equal in its last part to features_image_sequence but not as a whole: operator== compares the
// complete text, so "general/image_sequence" and "features/image_sequence" are different icons.
inline constexpr Icon Icon::general_image_sequence{"general/image_sequence"};
inline constexpr Icon Icon::general_image{"general/image"};
inline constexpr Icon Icon::general_keyboard{"general/keyboard"};
inline constexpr Icon Icon::general_appearance{"general/appearance"};
inline constexpr Icon Icon::general_video{"general/video"};
inline constexpr Icon Icon::general_psd{"general/psd"};
inline constexpr Icon Icon::general_audio{"general/audio"};
inline constexpr Icon Icon::general_backup{"general/backup"};
inline constexpr Icon Icon::general_checkmark_empty{"general/checkmark_empty"};
inline constexpr Icon Icon::general_checkmark_checked{"general/checkmark_checked"};
inline constexpr Icon Icon::general_link_open{"general/link_open"};
inline constexpr Icon Icon::general_link_closed{"general/link_closed"};
inline constexpr Icon Icon::general_out_of_pegs_disabled{"general/out_of_pegs_disabled"};
inline constexpr Icon Icon::general_out_of_pegs_enabled{"general/out_of_pegs_enabled"};
inline constexpr Icon Icon::shapes_diamond{"shapes/diamond"};
inline constexpr Icon Icon::shapes_ellipse{"shapes/ellipse"};
inline constexpr Icon Icon::shapes_heart{"shapes/heart"};
inline constexpr Icon Icon::shapes_hexagon{"shapes/hexagon"};
inline constexpr Icon Icon::shapes_pentagon{"shapes/pentagon"};
inline constexpr Icon Icon::shapes_rect{"shapes/rect"};
inline constexpr Icon Icon::shapes_rounded_rect{"shapes/rounded_rect"};
inline constexpr Icon Icon::shapes_star{"shapes/star"};
inline constexpr Icon Icon::shapes_triangle{"shapes/triangle"};
inline constexpr Icon Icon::path_center_alignment{"path/center_alignment"};
inline constexpr Icon Icon::path_inside_alignment{"path/inside_alignment"};
inline constexpr Icon Icon::path_outside_alignment{"path/outside_alignment"};
inline constexpr Icon Icon::path_cap_style_butt{"path/cap_style_butt"};
inline constexpr Icon Icon::path_cap_style_round{"path/cap_style_round"};
inline constexpr Icon Icon::path_cap_style_square{"path/cap_style_square"};
inline constexpr Icon Icon::path_join_style_miter{"path/join_style_miter"};
inline constexpr Icon Icon::path_join_style_round{"path/join_style_round"};
inline constexpr Icon Icon::path_join_style_bevel{"path/join_style_bevel"};
inline constexpr Icon Icon::brush_collection_sketching{"brush_collection/sketching"};
inline constexpr Icon Icon::brush_collection_airbrush{"brush_collection/airbrush"};
inline constexpr Icon Icon::brush_collection_watercolor{"brush_collection/watercolor"};
inline constexpr Icon Icon::brush_collection_vector{"brush_collection/vector"};
// The folder in the string is singular although the constant says brush_types. Changing the string
// to match the constant would ask the table for another name.
inline constexpr Icon Icon::brush_types_vector_shape{"brush_type/vector_shape"};
inline constexpr Icon Icon::brush_types_vector_stroke{"brush_type/vector_stroke"};
inline constexpr Icon Icon::view_keyframe{"view/keyframe"};
inline constexpr Icon Icon::gizmo_handle{"gizmo/handle"};
// Fills the three fields in order: "x.circle.fill" is tried first, the flag marks it as a system
// symbol, and "x.circle" is tried if the first gives no picture. If neither exists, the result is
// none.
inline constexpr Icon Icon::system_circle_x{"x.circle.fill", true, "x.circle"};
// The flag is what sends the name to the system's symbols. Without it "scribble" would be taken
// for a bundle icon and looked up in the table, where a name that is not found ends the program.
inline constexpr Icon Icon::brush_editor_tab_stroke{"scribble", true};
inline constexpr Icon Icon::brush_editor_tab_shape{"square.on.circle", true};
inline constexpr Icon Icon::brush_editor_tab_grain{"square.grid.4x3.fill", true};
inline constexpr Icon Icon::brush_editor_tab_scatter{"circle.grid.hex", true};
// For system symbols the string follows the symbol set's naming, with dots, and has no link to the
// constant's name. The size tab, for instance, uses an arrow symbol, so searching the code for
// "size" finds the constant but not the symbol.
inline constexpr Icon Icon::brush_editor_tab_size{"arrow.up.left.and.arrow.down.right", true};
inline constexpr Icon Icon::brush_editor_tab_opacity{"circle.bottomthird.split", true};
inline constexpr Icon Icon::brush_editor_tab_rotation{"rotate.left", true};
inline constexpr Icon Icon::brush_editor_tab_dual_brush{"circle.grid.2x1.left.filled", true};
inline constexpr Icon Icon::brush_editor_tab_wet_mix{"paintbrush", true};
inline constexpr Icon Icon::brush_editor_tab_color_dynamics{"circle.lefthalf.fill", true};
// The editor's general tab, unrelated to the "general/" folder of bundle icons. Like the ten tabs
// above it has no fallback, so a system without "gear" gives no picture.
inline constexpr Icon Icon::brush_editor_tab_general{"gear", true};

}  // namespace pemlark
