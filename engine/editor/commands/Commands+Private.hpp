#pragma once
// What the command families share among themselves and no caller uses: drawing records and shifts,
// keyframe and drawing-layer checks, the clipboard duplicates of a paste, the undo handlers of the
// families' records, and the steps of merging, rasterizing, converting and cutting.
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/MergeRecords.hpp"
#include "engine/editor/commands/RasterizeRecords.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "platform/dispatch/Forward.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

struct MergeRun;

// --- Drawings (Drawings.cpp, Drawings+Edits.cpp, DrawingMoves+Retime.cpp) ----------------------------
// Drawing commands: the drawing's snapshot before its frames change; the whole canvas
// re-rendered on the next display update.
void recordModifiedDrawing(AnimationEditor& editor, const AnimationDrawing& drawing);
// The drawing recorded, then moved by frames (start and end).
void shiftDrawing(AnimationEditor& editor, AnimationDrawing& drawing, int64_t frames);
// The history with a group opened and named; none without a history.
std::shared_ptr<HistoryManager> beginDrawingEdit(AnimationEditor& editor, std::string_view name);
void renderWholeCanvas(AnimationEditor& editor);
// The id listed on the layer before the first drawing that starts after end.
void insertDrawingId(AnimationEditor& editor, StandardAnimationLayer& layer, const GUID& id, int64_t end);
// Copies of two or more selected drawings placed right after the last of them on each
// layer, the later drawings moved back by the copied span.
void duplicateSelectedDrawings(AnimationEditor& editor, const std::unordered_set<GUID>& drawings, int64_t frame);
// Looping: the snapshot of the list a layer sits in (a copy enters it beside its original
// before it moves into the loop group).
void loopRecordSiblings(AnimationEditor& editor, const std::optional<GUID>& parent);
void loopRecordModifiedLayer(AnimationEditor& editor, const std::shared_ptr<BaseLayer>& layer);

// --- Keyframes (Keyframes.cpp) -----------------------------------------------------------------------
// Keyframe commands: the frame a layer's local frame 0 is on (its drawing's start, else 1).
[[nodiscard]] int64_t keyframeFrameOffset(const AnimationEditor& editor, const BaseLayer& layer);

// --- Layers (Layers+Move.cpp) ------------------------------------------------------------------------
// The placement updates under the parent matrix of the top-level content layers of each of
// the timeline layer's drawings, measured at the current frame or, for a drawing not shown
// there, at its first frame.
void appendDrawingContentUpdates(AnimationEditor& editor, const StandardAnimationLayer& layer, RenderDataSet& current,
                                 const AffineTransform& parentToWorld,
                                 std::vector<TransformUpdateAfterLayerHierarchyChange>& updates);

// --- Symbols (Symbols.cpp) ---------------------------------------------------------------------------
// The undo and redo of the symbol records.
void registerSymbolHandlers(AnimationEditor& editor);
void undoCreateSymbolFromLayers(AnimationEditor& editor, CreateSymbolFromLayersAction& action);
void undoCreateSymbolFromDrawing(AnimationEditor& editor, CreateSymbolFromDrawingAction& action);

// --- Clear (Clear.cpp) -------------------------------------------------------------------------------
// Clearing: the editor paused for the command (its tool ended), and brought back.
void clearPauseEditor(AnimationEditor& editor);
void clearResumeEditor(AnimationEditor& editor, bool active);
[[nodiscard]] Float2 screenToWorld(AnimationEditor& editor, Float2 screenPoint);

// --- Selection cut (SelectionCut+Path.cpp) -----------------------------------------------------------
// The selection cut of paths: the new path layer made
// a copy of the source in its own place, transform frozen at the current frame, no
// keyframes; a path set as an undoable edit that also dates the layer.
// The source's transform is read from renderData when given (a set brought up to date before
// a run of copies), else from the current render data.
void copyPathLayerForSelectionCut(AnimationEditor& editor, const PathLayer& source, PathLayer& copy,
                                  RenderDataSet* renderData = nullptr);
void setPathForSelectionCut(AnimationEditor& editor, PathLayer& layer, Path path);
std::shared_ptr<MergeRun> beginMergeAnimationLayers(AnimationEditor& editor, const MergeAnimationLayers& action,
                                                    Progress& progress);
void buildMergedVectorContent(AnimationEditor& editor, const DrawingMerge::Vector& plan, AnimationDrawing& drawing,
                              int64_t frame,
                              HistoryManager* history);
void finishMergeAnimationLayers(AnimationEditor& editor, const MergeRun& run, Progress& progress);

// --- Merging animation layers (Merge+AnimationLayers.cpp) --------------------------------------------

// --- Rasterizing (Rasterize.cpp, Rasterize+AnimationLayers.cpp) --------------------------------------
// Rasterizing: the render at high anti-aliasing into the
// target, world mapped to target pixels by worldToTarget (the jittered steps only when a drawn
// layer asks for screen-space anti-aliasing); and the rendered texture made the
// empty pixel layer's content, cropped to its visible pixels, recorded when a history is
// given (false, the texture released, when nothing is visible). Where the layer sits in the
// edited drawing's layer tree as the layers panel shows it, bottom first.
void renderForRasterizing(AnimationEditor& editor, const std::shared_ptr<Texture>& target, RenderDataSet& set,
                          const AffineTransform& worldToTarget, const RasterizeRenderStep& render);
bool adoptRasterizedTexture(AnimationEditor& editor, const std::shared_ptr<Texture>& rendered, PixelLayer& layer,
                            HistoryManager* history);
// The source pixel layer's texture copied into the empty pixel layer at the same place, recorded
// as a rasterized frame (false when the source has no texture).
bool adoptCopyOfRasterizedLayer(AnimationEditor& editor, const PixelLayer& source, PixelLayer& layer,
                                HistoryManager* history);
[[nodiscard]] std::optional<FlattenedHierarchy::FlattenedIndexDescription> rasterizePlacement(const AnimationEditor& editor,
                                                                          const GUID& layer);
// Starts work as the one asynchronous edit behind a modal progress screen titled with the
// key's text.
void startAsyncEditBehindProgressScreen(AnimationEditor& editor, std::string_view taskNameKey,
                                        std::function<dispatch::MainTask(std::shared_ptr<Progress>)> work);

// --- Vector conversions (Conversion.cpp) -------------------------------------------------------------
// Vector conversions: the effects of one layer handed to another as value edits, and the
// layer's place in its drawing's tree.
void moveEffectsForVectorConversion(AnimationEditor& editor, BaseLayer& from, BaseLayer& to);
[[nodiscard]] std::optional<FlattenedHierarchy::FlattenedIndexDescription> vectorConversionPlace(AnimationEditor& editor,
                                                                             const BaseLayer& layer,
                                                                             const AnimationDrawing& drawing);
// Deletes the converted source, locked or not.
void deleteVectorConversionSource(AnimationEditor& editor, const BaseLayer& source);

// --- Picking (Picking.cpp) ---------------------------------------------------------------------------

// --- Copy and paste (Copy.cpp, Paste+Layers.cpp) -----------------------------------------------------
// Copies of the ids' layers in the hierarchy for the clipboard, bottom-most first, the stacking
// order a paste keeps (a layer under a copied group comes with it); kinds leftOut are skipped.
std::vector<DuplicationResult> copyLayersForClipboard(AnimationEditor& editor, const std::unordered_set<GUID>& ids,
                                                      std::shared_ptr<const Hierarchy> hierarchy,
                                                      std::span<const LayerType> leftOut);
// Pastes: a fresh duplicate of a clipboard entry whose root
// is a drawing or a layer of it (any other entry ends the program); pasted references to
// resources of another project pointed at their imported copies; and what a pasted result
// still needs before it stays in the clip.
[[nodiscard]] DuplicationResult duplicateClipboardEntry(const DuplicationResult& entry);
void repointImportedResources(DuplicationResult& result, const std::unordered_map<GUID, GUID>& resourceIds);

// --- The undo handlers of the families' records (registered by registerCommandHandlers) --------------
// The undo and redo of the frame-rate record.
void registerPlacementHandlers(AnimationEditor& editor);
// The undo and redo of the clip, crop, folder and project records.
void registerClipHandlers(AnimationEditor& editor);
// The undo handlers of the drawing commands' records.
void registerDrawingHandlers(AnimationEditor& editor);
void registerClearHandlers(AnimationEditor& editor);
void registerStashHandlers(AnimationEditor& editor);

}  // namespace pemlark
