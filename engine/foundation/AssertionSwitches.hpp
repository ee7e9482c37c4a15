#pragma once
// The twelve module-wide consistency switches. No operation reads them: a value changes the
// behaviour of nothing. Seven are constants; five are variables that start true, of which the
// brush editor screen clears ASSERT_VALID_HISTORY_REFERENCES while it is loaded and the debug
// panel's placeholder actions clear ASSERT_UNDO_GROUP_HAS_NAME for good. Written on the main
// thread only, without locks.

namespace pemlark {

inline constexpr bool ASSERT_LAYERS_EXIST = true;
inline bool ASSERT_PROJECTS_CAN_BE_LOADED = true;
inline constexpr bool ASSERT_PROJECT_DUPLICATION_RESOURCE_CONSISTENCY = true;
inline bool ASSERT_CUBIC_FARTHEST_FIT_INSIDE_NOT_NAN = true;
inline bool ASSERT_VALID_HISTORY_REFERENCES = true;
inline constexpr bool ASSERT_VECTORIZER_MOVED_AT_EACH_STEP = false;
inline constexpr bool ASSERT_RENDER_TRANSFORM_EXISTS = true;
inline constexpr bool ASSERT_LAYER_DRAWING_REFERENCE_CORRECT = false;
inline constexpr bool ASSERT_DISABLE_CONTINUOUS_EDIT_INTEGRITY = false;
inline constexpr bool ASSERT_VECTOR_BOOLEAN_NO_MANUAL_CLOSING = false;
inline bool ASSERT_UNDO_GROUP_HAS_NAME = true;
inline bool ASSERT_ALL_LAYERS_CONFORM_TO_PROPERTY_ACCESSING = true;

// The storage of each switch, for code outside the library.
inline const bool* assertLayersExistAddress() { return &ASSERT_LAYERS_EXIST; }
inline bool* assertProjectsCanBeLoadedAddress() { return &ASSERT_PROJECTS_CAN_BE_LOADED; }
inline const bool* assertProjectDuplicationResourceConsistencyAddress() {
    return &ASSERT_PROJECT_DUPLICATION_RESOURCE_CONSISTENCY;
}
inline bool* assertCubicFarthestFitInsideNotNanAddress() { return &ASSERT_CUBIC_FARTHEST_FIT_INSIDE_NOT_NAN; }
inline bool* assertValidHistoryReferencesAddress() { return &ASSERT_VALID_HISTORY_REFERENCES; }
inline const bool* assertVectorizerMovedAtEachStepAddress() { return &ASSERT_VECTORIZER_MOVED_AT_EACH_STEP; }
inline const bool* assertRenderTransformExistsAddress() { return &ASSERT_RENDER_TRANSFORM_EXISTS; }
inline const bool* assertLayerDrawingReferenceCorrectAddress() { return &ASSERT_LAYER_DRAWING_REFERENCE_CORRECT; }
inline const bool* assertDisableContinuousEditIntegrityAddress() { return &ASSERT_DISABLE_CONTINUOUS_EDIT_INTEGRITY; }
inline const bool* assertVectorBooleanNoManualClosingAddress() { return &ASSERT_VECTOR_BOOLEAN_NO_MANUAL_CLOSING; }
inline bool* assertUndoGroupHasNameAddress() { return &ASSERT_UNDO_GROUP_HAS_NAME; }
inline bool* assertAllLayersConformToPropertyAccessingAddress() { return &ASSERT_ALL_LAYERS_CONFORM_TO_PROPERTY_ACCESSING; }

}  // namespace pemlark
