#pragma once
// The theme's spacings, insets, row heights and control sizes in points: one metric per role,
// shared by every screen that has that role. A size only one screen's own geometry uses stays a
// constant of that screen.

namespace pemlark::theme {

// Insets of a container's content from its edges.
inline constexpr double PANEL_INSET = 10;                // a panel, popover list or inspector cell
inline constexpr double POPOVER_INSET = 12;              // a popover's form
inline constexpr double SIDE_PANEL_INSET = 16;           // a side panel's title, fields and list
inline constexpr double FORM_INSET = 20;                 // a full-screen form and its footer
inline constexpr double FORM_COLUMN_INSET = 10;          // each of a form's two columns from its centre line
inline constexpr double TEXT_INSET = 6;                  // a text field's text from its box

// Gaps between neighbours.
inline constexpr double SECTION_SPACING = 16;            // a panel's or popover's sections stacked

// Row heights.
inline constexpr double SECTION_TITLE_HEIGHT = 21;       // a form's or section's title
inline constexpr double FIELD_LABEL_HEIGHT = 16;         // a small label over a field
inline constexpr double LABELLED_INPUT_HEIGHT = 50;      // a labelled text input, label and box
inline constexpr double LABELLED_SLIDER_HEIGHT = 47;     // a labelled slider's row, label and track
inline constexpr double TEXT_FIELD_HEIGHT = 32;          // a text field's box
inline constexpr double SEGMENTED_CONTROL_HEIGHT = 32;   // a segmented control or tab selector
inline constexpr double INPUT_ROW_HEIGHT = 33;           // a form's input box or one-line settings row
inline constexpr double LAYER_ROW_HEIGHT = 50;           // a layer's row in the layers list and timeline
inline constexpr double PROPERTY_ROW_HEIGHT = 30;        // a layer's property row, the timeline's ruler
inline constexpr double LIST_ROW_HEIGHT = 40;            // a compact list's row (effects, guide steps)
inline constexpr double MENU_ACTION_HEIGHT = 38;         // an action of a pop-up menu

// Control sizes.
inline constexpr double TOOLBAR_BUTTON_SIZE = 50;        // a toolbar, tab bar or panel header button
inline constexpr double TOOLBAR_HEIGHT = TOOLBAR_BUTTON_SIZE;  // a toolbar, tab bar or panel header, one button high
inline constexpr double SMALL_BUTTON_SIZE = 30;          // a compact button or swatches' row
inline constexpr double ACTION_BUTTON_HEIGHT = 44;       // a call to action's button
inline constexpr double DISCLOSURE_ARROW_SIZE = 10;      // a drop-down's disclosure arrow, square
inline constexpr double DIVIDER_THICKNESS = 2;           // a divider or separator line

}  // namespace pemlark::theme
