#pragma once
// The on-canvas editor of one text layer while the text tool runs: a view over the canvas view
// (its coordinates are the canvas view's points) that takes keyboard focus and the windowing
// system's text input, draws the text's frame, the caret, the selection knobs and two width
// handles into the canvas overlay, and turns taps, pans and handle drags into caret moves,
// selections, moves of the layer and line-break widths. It owns no text: it keeps a copy of the
// layer's render data and an editing context; every text change leaves through the context's
// commit to the delegate (the text tool), whose undoable edit the next refresh brings back.
// Caret, selection and hit-test geometry comes from the layout (TextGizmo+Geometry.cpp); the
// text-input members are in TextGizmo+Input.cpp. Indices are UTF-16 offsets into the text.
// Main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/GizmoHandle.hpp"
#include "engine/canvas/IGizmo.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/layers/text/TextEditingContext.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/input/TextInput.hpp"
#include "platform/ui/input/TextInputKeys.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pemlark {

namespace ui {
class Timer;
}
class ActionsPopover;
class Canvas;
class Editor;
class EditHistory;
class PanGestureRecognizer;
class TapGestureRecognizer;

// What the gizmo reports; the text tool.
class TextGizmoDelegate {
public:
    virtual ~TextGizmoDelegate() = default;
    // The editor the gizmo works for (layer lookup, render data, undo, preferences).
    [[nodiscard]] virtual std::shared_ptr<Editor> textGizmoEditor() = 0;
    // A pan on the text moved the layer to position (parent space).
    virtual void textGizmoDragged(ContinuousInputState state, Float2 position) = 0;
    // A width handle gave a new line-break width (layer units) and layer position.
    virtual void textGizmoWidthChanged(ContinuousInputState state, float width, Float2 position) = 0;
    // An edit of the text was committed: the whole new text, the selection the edit started from
    // and the one it left.
    virtual void textGizmoTextChanged(const std::string& text, IndexRange selectedBefore, IndexRange selectedAfter) = 0;
};

// A drag target of one end of a range selection (idX 0: the start, 1: the end). Invisible: the
// gizmo draws the knobs; it only gives a wide hit area, placed and turned with the text.
class TextSelectionHandle final : public GizmoHandle {
public:
    static constexpr double WIDTH = 2.5, HEIGHT = 50;  // points, before placing
    static std::shared_ptr<TextSelectionHandle> make(const GizmoHandleOptions& options);
    TextSelectionHandle(Passkey key, const GizmoHandleOptions& options) : GizmoHandle(key, options) {}
    // The bounds grown by 20 points left and right and 10 at the top and bottom.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;
};

class TextGizmo final : public ui::View, public IGizmo, public GizmoHandleDelegate, public ui::TextInput {
    struct Passkey {};

public:
    static constexpr double WIDTH_HANDLE_SIZE = 16;     // points
    static constexpr double CARET_BLINK_INTERVAL = 0.7;  // seconds
    static constexpr std::string_view DID_ATTEMPT_TRIMMED_TEXT_EDIT =
        "com.vantorel.pemlark.editor.didAttemptTrimmedTextEdit";

    struct Caret {
        struct Location {
            Float2 primary{0, 0};
            Float2 secondary{0, 0};  // differs from primary only at a split caret
            std::optional<TextDirection> direction;
            bool operator==(const Location&) const = default;
        };
        bool hidden = false;
        float alpha = 1;
        Location topInLayerPosition;
        Location bottomInLayerPosition;
    };
    struct LineCaret {
        std::optional<TextDirection> direction;
        Float2 primary{0, 0};
        Float2 secondary{0, 0};
    };
    struct CaretLocation {
        Caret::Location top;
        Caret::Location bottom;
    };
    struct IndexOnLine {
        int64_t index = 0;
        int64_t line = 0;
        bool operator==(const IndexOnLine&) const = default;
    };
    struct SelectionGeometry {
        Float2 startPoint{0, 0};
        Float2 endPoint{0, 0};
        std::vector<Rect> rects;
    };

    // Layout queries (all in layer space). The line an index belongs to: a line's range holds
    // it, or it ends the line whose index is the line preference; else the last line. None
    // without lines.
    [[nodiscard]] static std::optional<size_t> lineOfIndex(const TextLayoutData& layout, int64_t index,
                                                           std::optional<int64_t> linePreference);
    // The direction at the index and its primary and secondary caret points on the line at y.
    [[nodiscard]] static LineCaret lineCaretOffsets(const TextLine& line, int64_t index, float y);
    [[nodiscard]] static std::optional<CaretLocation> caretLocation(const TextLayoutData& layout, int64_t index,
                                                                    std::optional<int64_t> linePreference);
    // The text position nearest to the layer point, clamped into the text bounds; (0, 0)
    // without lines.
    [[nodiscard]] static IndexOnLine closestIndexInLayer(const TextLayoutData& layout, Float2 layerPoint);
    // Start and end points and highlight rectangles of a..b (a <= b); none when b lies beyond
    // every line before the end of the text.
    [[nodiscard]] static std::optional<SelectionGeometry> selectionGeometry(int64_t a, int64_t b,
                                                                            const TextLayoutData& layout,
                                                                            int64_t textLength);

    // A zero frame becomes 1 × 1 points.
    static std::shared_ptr<TextGizmo> make(std::shared_ptr<EditHistory> history, graphics::Rect frame = {});
    TextGizmo(Passkey, std::shared_ptr<EditHistory> history, graphics::Rect frame);
    ~TextGizmo() override;

    // Links the text tool sets.
    [[nodiscard]] std::shared_ptr<Canvas> canvas() const { return mCanvas.lock(); }
    void setCanvas(std::weak_ptr<Canvas> canvas) { mCanvas = std::move(canvas); }
    void setEditor(std::weak_ptr<Editor> editor) { mEditor = std::move(editor); }
    [[nodiscard]] std::shared_ptr<TextGizmoDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<TextGizmoDelegate> delegate) { mDelegate = std::move(delegate); }
    [[nodiscard]] const std::optional<GUID>& textLayerId() const { return mTextLayerId; }
    void setTextLayerId(std::optional<GUID> id) { mTextLayerId = std::move(id); }

    // What the last refresh found.
    [[nodiscard]] TextEditingContext& context() { return mContext; }
    [[nodiscard]] const TextLayer::RenderData& renderData() const { return mRenderData; }
    [[nodiscard]] const Caret& caret() const { return mCaret; }
    [[nodiscard]] const Rect& contentBounds() const { return mContentBounds; }
    [[nodiscard]] const AffineTransform& screenToLayer() const { return mScreenToLayer; }
    [[nodiscard]] const AffineTransform& layerParentToWorld() const { return mLayerParentToWorld; }
    [[nodiscard]] const std::vector<std::shared_ptr<GizmoHandle>>& handles() const { return mHandles; }
    [[nodiscard]] const std::shared_ptr<TextSelectionHandle>& selectionStartHandle() const { return mSelectionStartHandle; }
    [[nodiscard]] const std::shared_ptr<TextSelectionHandle>& selectionEndHandle() const { return mSelectionEndHandle; }
    [[nodiscard]] std::shared_ptr<PanGestureRecognizer> dragRec() const { return mDragRec.lock(); }
    [[nodiscard]] const std::vector<std::shared_ptr<TapGestureRecognizer>>& tapRecs() const { return mTapRecs; }
    [[nodiscard]] std::shared_ptr<ActionsPopover> presentedTapActions() const { return mPresentedTapActions.lock(); }
    [[nodiscard]] bool needsFocusOnCaret() const { return mNeedsFocusOnCaret; }
    void setNeedsFocusOnCaret(bool needs) { mNeedsFocusOnCaret = needs; }
    [[nodiscard]] const std::string& text() const { return mRenderData.descriptor.text; }
    [[nodiscard]] int64_t textLength() const;

    // IGizmo: re-syncs everything from the layer; pushes the overlay nodes.
    void refresh() override;
    void render(RenderQueue& queue) override;

    // Keyboard focus: refused (with the trimmed-text message) while the layer's trim is not 1.
    void beginEditing(bool resetCaretIndex);
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    bool resignFirstResponder() override;
    // Undo and redo of the editor, by the editor's shortcuts (only while first responder).
    [[nodiscard]] std::vector<ui::KeyCommand> keyCommands() override;
    void dummyKeyboardUndo();
    void dummyKeyboardRedo();
    // The editing keys act on the text as in a text field (the arrows, Home, End, Backspace,
    // Delete, Ctrl+A through the platform's keys; Return; Ctrl+C, X and V through the
    // pasteboard); typed characters wait for the input method's text; other presses go up the
    // chain.
    void pressesBegan(const ui::PressSet& presses, const ui::PressesEvent& event) override;
    // While first responder, the standard cut, copy, paste, delete, select all, undo and redo do
    // what their keys do; delete, undo and redo only while they have something to act on.
    [[nodiscard]] ActionHandler handlerForAction(std::string_view action) override;
    void selectAll();
    // The caret or selection an undo or redo gives back, after the refresh that brought its text:
    // held in the text on character boundaries, drawn as any other.
    void restoreSelection(IndexRange range);

    // A width handle, a selection handle, or the text frame (edges included).
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

    // Gestures at view points (the recognisers' actions call these).
    void tapped(Float2 location);
    // Whether a tap there would open the tap actions (on the caret again, or in the selection).
    [[nodiscard]] bool tapOpensActions(Float2 location) const;
    void doubleTapped();
    void tripleTapped();
    // One event of a pan on the text: its location and the movement since the previous event.
    void handleDrag(ContinuousInputState state, Float2 location, Float2 translation);

    // Caret and selection.
    void updateCaretLocation();
    void restartCaretBlink();
    void setCaretNeedsRender();
    void focusOnCaret();
    [[nodiscard]] std::optional<CaretLocation> caretLocation(int64_t index) const;
    // Of a view point.
    [[nodiscard]] IndexOnLine closestIndex(Float2 viewPoint) const;
    // Stores the selection's and the marked range's geometry in the context.
    void updateSelectionGeometry();
    void placeSelectionHandles();
    void selectWordAtCaret();
    // The tap actions at a view point, or at the caret.
    [[nodiscard]] std::shared_ptr<ActionsPopover> makeTapActions();
    void showTapActions(Float2 location, bool atCaret);
    void dismissTapActions();

    // GizmoHandleDelegate: drags in the canvas view; the handles do not tap.
    std::shared_ptr<ui::View> getDragSpaceView(GizmoHandle& handle) override;
    void gizmoHandleDragged(GizmoHandle& handle) override;
    void gizmoHandleTapped(GizmoHandle& handle, TapGestureRecognizer& recognizer) override;
    void widthHandleDragged(GizmoHandle& handle);
    void selectionHandleDragged(TextSelectionHandle& handle);

    // TextInput (TextGizmo+Input.cpp).
    [[nodiscard]] bool hasText() override { return true; }
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    [[nodiscard]] std::optional<std::string> textInRange(const ui::TextRange& range) override;
    void replace(const ui::TextRange& range, std::string_view text) override;
    [[nodiscard]] std::shared_ptr<ui::TextRange> selectedTextRange() override;
    void setSelectedTextRange(const std::shared_ptr<ui::TextRange>& range) override;
    [[nodiscard]] std::shared_ptr<ui::TextRange> markedTextRange() override;
    void setMarkedText(std::optional<std::string_view> text, ui::Utf16Range selectedRange) override;
    void unmarkText() override;
    [[nodiscard]] std::shared_ptr<ui::TextPosition> beginningOfDocument() override;
    [[nodiscard]] std::shared_ptr<ui::TextPosition> endOfDocument() override;
    [[nodiscard]] std::shared_ptr<ui::TextRange> textRange(const ui::TextPosition& from, const ui::TextPosition& to) override;
    [[nodiscard]] std::shared_ptr<ui::TextPosition> position(const ui::TextPosition& from, int64_t offset) override;
    [[nodiscard]] std::shared_ptr<ui::TextPosition> position(const ui::TextPosition& from,
                                                             ui::TextLayoutDirection direction, int64_t offset) override;
    [[nodiscard]] std::strong_ordering compare(const ui::TextPosition& a, const ui::TextPosition& b) override;
    [[nodiscard]] int64_t offset(const ui::TextPosition& from, const ui::TextPosition& to) override;
    [[nodiscard]] std::shared_ptr<ui::TextPosition> positionWithin(const ui::TextRange& range,
                                                                   ui::TextLayoutDirection farthestIn) override;
    [[nodiscard]] std::shared_ptr<ui::TextRange> characterRangeByExtending(const ui::TextPosition& position,
                                                                           ui::TextLayoutDirection direction) override;
    [[nodiscard]] ui::WritingDirection baseWritingDirection(const ui::TextPosition& position,
                                                            ui::TextStorageDirection direction) override;
    void setBaseWritingDirection(ui::WritingDirection, const ui::TextRange&) override {}
    [[nodiscard]] graphics::Rect firstRect(const ui::TextRange& range) override;
    [[nodiscard]] graphics::Rect caretRect(const ui::TextPosition& position) override;
    [[nodiscard]] std::vector<ui::TextSelectionRect> selectionRects(const ui::TextRange&) override { return {}; }
    [[nodiscard]] std::shared_ptr<ui::TextPosition> closestPosition(graphics::Point point) override;
    [[nodiscard]] std::shared_ptr<ui::TextPosition> closestPosition(graphics::Point point,
                                                                    const ui::TextRange& within) override;
    [[nodiscard]] std::shared_ptr<ui::TextRange> characterRange(graphics::Point) override { return nullptr; }
    [[nodiscard]] ui::View* textInputView() override { return this; }
    [[nodiscard]] ui::TextInputTokenizer& tokenizer() override;
    // The input method's window follows the first rectangle of the marked text, else of the
    // selection.
    [[nodiscard]] std::optional<graphics::Rect> caretRectInWindow() override;
    // The layout's line of the position (with the caret's line preference), to its last caret
    // position: before the line break that ends it or the character where it wraps.
    [[nodiscard]] std::shared_ptr<ui::TextRange> layoutLineRange(const ui::TextPosition& position) override;
    // The end a drag keeps in place, so the keys extend from there (TextGizmo+Geometry.cpp): while
    // a pan selects, where it started; after a selection handle's drag, the end it left; none
    // for a selection made otherwise.
    [[nodiscard]] std::shared_ptr<ui::TextPosition> selectionAnchor() override;

private:
    // The standard cut, copy or paste on the text through the pasteboard.
    void clipboardEdit(std::string_view action);
    void setUp();
    [[nodiscard]] std::shared_ptr<Editor> editor() const;
    // canvasToScreen × worldToCanvas × layerParentToWorld × the layer transform.
    [[nodiscard]] AffineTransform layerToScreen() const;
    [[nodiscard]] AffineTransform layerMatrix() const;
    void collapse(int64_t index);
    void select(int64_t from, int64_t to);
    void installContextCallbacks();
    void renderCanvasWhole();
    void keepSelectionOnBoundaries();
    // The character boundary at or after (forward) or at or before the index.
    [[nodiscard]] int64_t nearestBoundary(int64_t index, bool forward) const;
    [[nodiscard]] const std::vector<size_t>& boundaries() const;

    std::weak_ptr<Canvas> mCanvas;
    std::weak_ptr<EditHistory> mHistory;
    std::weak_ptr<Editor> mEditor;
    std::weak_ptr<TextGizmoDelegate> mDelegate;
    std::optional<GUID> mTextLayerId;
    std::weak_ptr<PanGestureRecognizer> mDragRec;
    std::vector<std::shared_ptr<TapGestureRecognizer>> mTapRecs;
    std::shared_ptr<GizmoHandle> mLeftHandle, mRightHandle;
    std::vector<std::shared_ptr<GizmoHandle>> mHandles;
    std::shared_ptr<TextSelectionHandle> mSelectionStartHandle, mSelectionEndHandle;
    std::shared_ptr<ui::Timer> mCaretBlinkTimer;
    TextEditingContext mContext;
    Caret mCaret;
    bool mNeedsFocusOnCaret = false;
    // While a pan selects: the selection's tempCaretIndex is where it started, not a dragged end.
    bool mPanSelects = false;
    std::optional<GUID> mLastLayerId;
    TextLayer::RenderData mRenderData;
    AffineTransform mLayerParentToWorld;
    AffineTransform mScreenToLayer;
    Rect mContentBounds;
    std::shared_ptr<GizmoHandle> mHandleBeingDragged;
    std::unique_ptr<ui::TextInputStringTokenizer> mTokenizer;
    ui::TextInputKeys mKeys;
    std::weak_ptr<ActionsPopover> mPresentedTapActions;
    mutable std::string mBoundariesOf;
    mutable std::vector<size_t> mBoundaries{0};
};

}  // namespace pemlark
