// The text gizmo's construction, refresh from the layer, caret, keyboard focus, hit test,
// gestures, width handles, key commands and tap actions.
#include "engine/tools/text/TextGizmo.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/EditHistory.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasFit.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/StringIndexing.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/Graphemes.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {

namespace {

Float2 gizmoPoint(graphics::Point p) { return {float(p.x), float(p.y)}; }

// Where a tap of the gizmo fell, in the canvas view (the gizmo's own space).
Float2 tapPoint(const TextGizmo& gizmo, const ui::GestureRecognizer& rec) {
    const auto canvasView = gizmo.superview();
    return gizmoPoint(rec.location(canvasView ? canvasView.get() : &gizmo));
}

float textAlignmentShare(TextAlignment a) { return float(alignmentFactor(a)); }

}  // namespace

// Selection handles.

std::shared_ptr<TextSelectionHandle> TextSelectionHandle::make(const GizmoHandleOptions& options) {
    auto handle = std::make_shared<TextSelectionHandle>(Passkey{}, options);
    GizmoHandle::setUp(handle, options);
    // The frame is set after the common setup, so this handle's own WIDTH and HEIGHT stand in
    // place of the size given in the options.
    handle->setFrame({{0, 0}, {WIDTH, HEIGHT}});
    return handle;
}

bool TextSelectionHandle::pointInside(graphics::Point p, const ui::Event*) const {
    const graphics::Rect b = bounds();
    // The touch area reaches 20 beyond the handle on the left and right and 10 above and below it.
    return p.x >= b.minX() - 20 && p.x <= b.maxX() + 20 && p.y >= b.minY() - 10 && p.y <= b.maxY() + 10;
}

// Construction.

std::shared_ptr<TextGizmo> TextGizmo::make(std::shared_ptr<EditHistory> history, graphics::Rect frame) {
    // Setup is a separate step because it needs shared_from_this(), which does not work until a
    // shared pointer owns the object.
    auto gizmo = std::make_shared<TextGizmo>(Passkey{}, std::move(history), frame);
    gizmo->setUp();
    return gizmo;
}

// A frame with neither width nor height is made 1 by 1 at the same origin. The history is held
// weakly and must be locked before use.
TextGizmo::TextGizmo(Passkey, std::shared_ptr<EditHistory> history, graphics::Rect frame)
    : View(frame.size.width == 0 && frame.size.height == 0 ? graphics::Rect{frame.origin, {1, 1}} : frame),
      mHistory(history) {
    layer().setAnchorPoint({0, 0});
}

TextGizmo::~TextGizmo() {
    // The blink timer repeats, so it is stopped here and does not go on firing after the gizmo is
    // gone.
    if (mCaretBlinkTimer) mCaretBlinkTimer->invalidate();
}

void TextGizmo::setUp() {
    const std::shared_ptr<ui::View> self = shared_from_this();
    const std::shared_ptr<EditHistory> history = mHistory.lock();
    // The width handles sit halfway down the left and right edges, as idX and idY are fractions of
    // the text's box. They are listed in mHandles, which refresh() places and render() draws; the
    // selection handles are kept apart from that list.
    for (float idX : {0.0f, 1.0f}) {
        auto handle = GizmoHandle::make({.id = 0, .idX = idX, .idY = 0.5f, .size = WIDTH_HANDLE_SIZE, .parent = self,
                                         .history = history, .tappable = false, .defaultAppearance = false});
        (idX == 0 ? mLeftHandle : mRightHandle) = handle;
        mHandles.push_back(handle);
    }
    for (float idX : {0.0f, 1.0f}) {
        auto handle = TextSelectionHandle::make({.id = 0, .idX = idX, .idY = 0, .size = WIDTH_HANDLE_SIZE, .parent = self,
                                                 .history = history, .tappable = false, .defaultAppearance = false});
        // A selection handle stays hidden until refresh() finds a selection that is more than a
        // caret.
        handle->setHidden(true);
        (idX == 0 ? mSelectionStartHandle : mSelectionEndHandle) = handle;
    }

    // The gizmo owns its recognizers, so their callbacks hold it weakly. A strong pointer would
    // form a cycle and keep it alive for good.
    const std::weak_ptr<TextGizmo> weak = std::static_pointer_cast<TextGizmo>(self);
    auto pan = std::make_shared<PanGestureRecognizer>([weak](PanGestureRecognizer& rec) {
        const auto g = weak.lock();
        if (!g) return;
        const ContinuousInputState state = continuousInputState(rec.state());
        const View* space = g->superview() ? g->superview().get() : g.get();
        const graphics::Point t = rec.translation(space);
        // The translation is set back to zero after it is read, so handleDrag() gets the movement
        // since the last call and not since the drag began. It adds that step to the current
        // position.
        rec.setTranslation({0, 0}, space);
        g->handleDrag(state, gizmoPoint(rec.location(g.get())), gizmoPoint(t));
    });
    if (history) pan->connect(history);
    addGestureRecognizer(pan);
    mDragRec = pan;
    // One recognizer is made for each tap count, in order, so mTapRecs[0] is the single tap and
    // mTapRecs[1] the double tap that the delegate below waits for.
    for (int64_t taps = 1; taps <= 3; ++taps) {
        auto tap = std::make_shared<TapGestureRecognizer>([weak, taps](TapGestureRecognizer& rec) {
            const auto g = weak.lock();
            // A tap acts once, when its recognizer ends.
            if (!g || rec.state() != ui::GestureRecognizer::State::ended) return;
            if (taps == 1) g->tapped(tapPoint(*g, rec));
            else if (taps == 2) g->doubleTapped();
            else g->tripleTapped();
        });
        tap->numberOfTapsRequired = taps;
        addGestureRecognizer(tap);
        mTapRecs.push_back(std::move(tap));
    }
    // A single tap that opens the tap actions waits for the double tap to fail: opened at its lift,
    // they would come over the canvas and take the run's next taps, a triple tap on a selected
    // word selecting nothing more. Any other single tap moves the caret at once.
    auto single = std::make_shared<UniversalGestureRecognizerDelegate>(UniversalGestureRecognizerDelegate::Options{});
    single->shouldRequireFailureOf = [weak, doubleTap = std::weak_ptr<ui::GestureRecognizer>(mTapRecs[1])](
                                         ui::GestureRecognizer& rec, ui::GestureRecognizer& other) {
        const auto g = weak.lock();
        // The wait is for the double tap alone, not for the triple. The question is asked with the
        // same test that decides in tapped() whether the actions open.
        return g && &other == doubleTap.lock().get() && g->tapOpensActions(tapPoint(*g, rec));
    };
    setUniversalDelegate(*mTapRecs[0], single);
    // Until these callbacks are in place, a change of the context reaches neither the canvas, the
    // delegate nor the input method.
    installContextCallbacks();
}

void TextGizmo::installContextCallbacks() {
    const std::weak_ptr<TextGizmo> weak = std::static_pointer_cast<TextGizmo>(shared_from_this());
    // A change of the context redraws the whole canvas, and the editor is told that a layer
    // property changed.
    mContext.setNeedsRender = [weak] {
        const auto g = weak.lock();
        if (!g) return;
        g->renderCanvasWhole();
        if (const auto e = g->editor()) e->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    };
    mContext.commitEdit = [weak](const std::string& text) {
        const auto g = weak.lock();
        if (!g) return;
        // Actions that are open were built for the text and selection before the edit.
        g->dismissTapActions();
        g->restartCaretBlink();
        const TextEditingContext::Selection& s = g->mContext.selection();
        // At this point the selection is already the one after the edit. The ends are copied, so
        // the delegate's work cannot change them under it.
        const IndexRange after{s.startIndex, s.endIndex};
        // Most edits leave selectionBeforeEdit unset here, and then both ranges passed are the
        // selection after the edit. The delegate is told before refresh() below, which reads the
        // text back from the editor's render data.
        if (const auto d = g->delegate()) d->textGizmoTextChanged(text, g->mContext.selectionBeforeEdit.value_or(after), after);
        g->refresh();
    };
    mContext.willChangeSelection = [weak] {
        const auto g = weak.lock();
        if (!g) return;
        // The input method hears of a selection change before and after it, so that it can compare
        // what it knows with the new state.
        if (const auto d = g->inputDelegate()) d->selectionWillChange(g.get());
    };
    mContext.didChangeSelection = [weak] {
        const auto g = weak.lock();
        if (!g) return;
        if (const auto d = g->inputDelegate()) d->selectionDidChange(g.get());
        g->dismissTapActions();
        // The window follows the caret of the view that has the keyboard, so a gizmo without focus
        // does not report its own.
        if (g->isFirstResponder())
            if (const auto w = g->window()) w->textInputCaretDidChange();
    };
}

std::shared_ptr<Editor> TextGizmo::editor() const {
    // The delegate's editor comes first, and the one held weakly here serves when there is no
    // delegate or it has none. The result may be null.
    if (const auto d = delegate())
        if (auto e = d->textGizmoEditor()) return e;
    return mEditor.lock();
}

// The length counts UTF-16 units, as the selection's offsets do, and not bytes or characters.
int64_t TextGizmo::textLength() const { return std::max<int64_t>(utf16Length(text()), 0); }

AffineTransform TextGizmo::layerMatrix() const { return mRenderData.transform.getAffineTransform(); }

AffineTransform TextGizmo::layerToScreen() const {
    const std::shared_ptr<Canvas> c = canvas();
    const AffineTransform worldToScreen = c ? c->canvasToScreen() * c->worldToCanvas() : AffineTransform{};
    // Applied from right to left: layer to parent, parent to world, world to canvas, canvas to
    // screen. Without a canvas the last two steps are left out, and the result is in world
    // coordinates.
    return worldToScreen * mLayerParentToWorld * layerMatrix();
}

// The affinity is not touched here, so callers that have no line for the caret reset it
// themselves.
void TextGizmo::collapse(int64_t index) { mContext.setSelection(TextEditingContext::Selection::caret(index)); }

// The ends go to the context as given, so the caller has to put them in order.
void TextGizmo::select(int64_t from, int64_t to) { mContext.setSelection(TextEditingContext::Selection{from, to}); }

void TextGizmo::keepSelectionOnBoundaries() {
    // Text typed before a combining mark or a joiner can make one character of what were two:
    // an end that now falls inside a character moves to its far end.
    const TextEditingContext::Selection& s = mContext.selection();
    // When "e" is typed before a lone combining accent, the two become one character at 0..2. The
    // caret at 1 is then inside it and moves to 2.
    const int64_t start = nearestBoundary(s.startIndex, true), end = nearestBoundary(s.endIndex, true);
    // A selection that is already in order is not set again, which spares the input method a pair
    // of change notices.
    if (start == s.startIndex && end == s.endIndex) return;
    TextEditingContext::Selection next = s;
    next.startIndex = start;
    next.endIndex = end;
    // The fixed end of a selection being dragged out must be moved too, or the next drag step
    // would bring the old offset back.
    if (next.tempCaretIndex) next.tempCaretIndex = nearestBoundary(*next.tempCaretIndex, true);
    mContext.setSelection(next);
}

void TextGizmo::renderCanvasWhole() {
    if (const auto c = canvas()) c->setNeedsRender(std::nullopt, true, true);
}

// Refresh.

void TextGizmo::refresh() {
    const std::shared_ptr<TextGizmoDelegate> d = delegate();
    const std::shared_ptr<Editor> e = editor();
    // Without a delegate, a layer or an editor there is nothing to read, and the state of the last
    // refresh stays.
    if (!d || !mTextLayerId || !e || !e->layerResolver()) return;
    // The layer may be gone or be of another type. The cast then gives null and the refresh stops.
    const std::shared_ptr<TextLayer> layer = std::dynamic_pointer_cast<TextLayer>(e->layerResolver()->getLayer(*mTextLayerId));
    if (!layer) return;
    const std::shared_ptr<AnimationEditor> ae = e->animationEditor();
    if (!ae) return;

    // The callback returns its argument by value, so the rest of the refresh works on one copy of
    // the render data.
    const AllRenderData<TextLayer::RenderData> entry =
        ae->renderData().withAllRenderData<TextLayer::RenderData>(*mTextLayerId, [](AllRenderData<TextLayer::RenderData>& x) { return x; });
    mLayerParentToWorld = entry.transforms.parentToWorld.value_or(AffineTransform{});
    // The former data is kept to tell whether the text, font or layout has changed.
    const TextLayer::RenderData previous = mRenderData;
    const bool textChanged = entry.renderData.descriptor.text != previous.descriptor.text;
    const std::shared_ptr<ui::TextInputDelegate> input = inputDelegate();
    // The notice must come before the render data is replaced, while the old text can still be
    // read, and its partner below after it.
    if (textChanged && input) input->textWillChange(this);
    mRenderData = entry.renderData;
    if (textChanged && input) input->textDidChange(this);
    // Boundaries are read from the new text, so this has to follow the assignment above.
    if (textChanged) keepSelectionOnBoundaries();
    // Without a layout the frame, handles and screen-to-layer matrix keep their former values,
    // though the text is already the new one.
    if (!mRenderData.layoutData) return;

    const TextLayoutData& layout = *mRenderData.layoutData;
    Rect bounds = layout.textBounds;
    // Under manual line breaks, blank text gets a box a fifth as wide as it is high, in place of
    // its measured width. With a height of 50 the box is 10 wide, and an alignment share of 0.5
    // moves it 5 to the left, which centres it on the same point.
    if (layer->lineBreakMode == TextLayer::LineBreakMode::manualBreak && isWhitespace(text(), true)) {
        bounds.size.x = 0.2f * bounds.size.y;
        bounds.origin.x -= bounds.size.x * textAlignmentShare(mRenderData.descriptor.layout.alignment);
    }
    const AffineTransform toScreen = layerToScreen();
    for (const auto& h : mHandles) {
        // The handle's fractions pick a point of the box: 1 and 0.5 give the middle of the right
        // edge. The handle's centre is put there.
        const Float2 at = toScreen * (bounds.origin + bounds.size * Float2{h->idX, h->idY});
        // A degenerate matrix can give a point that is not finite. The handle then stays where it
        // was.
        if (!std::isfinite(at.x) || !std::isfinite(at.y)) continue;
        h->setFrame({{at.x - WIDTH_HANDLE_SIZE / 2, at.y - WIDTH_HANDLE_SIZE / 2}, h->frame().size});
    }
    // A trimmed text is not edited, the same rule that beginEditing() applies at the start, so
    // trimming it during an edit gives up the keyboard.
    if (mRenderData.trim != 1 && isFirstResponder()) {
        resignFirstResponder();
        collapse(mContext.selection().endIndex);
        mContext.affinity.reset();
    }
    mCaret.hidden = !isFirstResponder() || !mContext.selection().isCaret();
    if (isFirstResponder()) {
        updateCaretLocation();
        // The request is cleared once served. It stays set while the gizmo has no focus and is
        // served by a later refresh that has it.
        if (mNeedsFocusOnCaret) {
            focusOnCaret();
            mNeedsFocusOnCaret = false;
        }
    }
    // The gizmo now shows another layer, and offsets from the former text mean nothing in it. The
    // selection becomes a caret held within the new text: offset 12 in a text of 5 units becomes
    // 5.
    if (!mLastLayerId || *mLastLayerId != *mTextLayerId) {
        collapse(mContext.selection().endIndex);
        mContext.affinity.reset();
        collapse(std::clamp<int64_t>(mContext.selection().startIndex, 0, textLength()));
        mContext.affinity.reset();
    }
    if (!mContext.selection().isCaret()) {
        const TextDescriptor& was = previous.descriptor;
        const TextDescriptor& now = mRenderData.descriptor;
        // The highlight rectangles are in the layer's space, so moving or turning the layer leaves
        // them right, while another font or layout shifts the lines themselves.
        if (!(was.font == now.font) || !(was.layout == now.layout)) updateSelectionGeometry();
        placeSelectionHandles();
    }
    const bool caretOnly = mContext.selection().isCaret();
    mSelectionStartHandle->setHidden(caretOnly);
    mSelectionEndHandle->setHidden(caretOnly);
    // Hit tests, drawing and caret rectangles work from this matrix and the bounds below, so both
    // are stored from the same refresh.
    mScreenToLayer = toScreen.inverted();
    mContentBounds = bounds;
    // Stored at the end, so that a refresh that returned early does not count as having taken up
    // the new layer.
    mLastLayerId = mTextLayerId;
}

// Caret.

void TextGizmo::updateCaretLocation() {
    mCaret.hidden = !isFirstResponder() || !mContext.selection().isCaret();
    // When the selection has no caret index, or the layout has no place for it, the former caret
    // position is kept.
    if (const std::optional<int64_t> i = mContext.caretIndex())
        if (const std::optional<CaretLocation> l = caretLocation(*i)) {
            mCaret.topInLayerPosition = l->top;
            mCaret.bottomInLayerPosition = l->bottom;
        }
}

void TextGizmo::restartCaretBlink() {
    // The old timer must stop first, or two of them would switch the alpha and the blinking would
    // lose its rhythm.
    if (mCaretBlinkTimer) mCaretBlinkTimer->invalidate();
    mCaret.hidden = !isFirstResponder() || !mContext.selection().isCaret();
    // The caret starts out fully drawn, so it can be seen right after a key or tap.
    mCaret.alpha = 1;
    setCaretNeedsRender();
    const std::weak_ptr<TextGizmo> weak = std::static_pointer_cast<TextGizmo>(shared_from_this());
    // The timer repeats and holds the gizmo weakly, so a pending tick does not keep it alive.
    mCaretBlinkTimer = ui::Timer::scheduledTimer(CARET_BLINK_INTERVAL, true, [weak](ui::Timer&) {
        const auto g = weak.lock();
        if (!g) return;
        g->mCaret.alpha = g->mCaret.alpha > 0 ? 0 : 1;
        g->setCaretNeedsRender();
    });
}

void TextGizmo::setCaretNeedsRender() {
    const std::shared_ptr<Canvas> c = canvas();
    if (!c) return;
    const AffineTransform layerToView = mScreenToLayer.inverted();
    const Float2 a = layerToView * mCaret.topInLayerPosition.primary;
    const Float2 b = layerToView * mCaret.bottomInLayerPosition.primary;
    // Redraws just the caret's surroundings. The margin of 5 on each side leaves room for the
    // stroke's width and for a modest lean.
    const Rect inView = Rect::fromMinMax(Float2::min({a, b}) - Float2{5, 5}, Float2::max({a, b}) + Float2{5, 5});
    const Rect inCanvas = inView.aabbAfterTransform(c->canvasToScreen().inverted());
    // The area is widened outwards to whole pixels, so that an edge pixel the caret partly covers
    // is redrawn too: 10.3..12.1 becomes 10..13.
    const Float2 lo{std::floor(inCanvas.minX()), std::floor(inCanvas.minY())};
    const Float2 hi{std::ceil(inCanvas.maxX()), std::ceil(inCanvas.maxY())};
    // Converting a float that is not finite to an integer is undefined, so no area is marked for a
    // caret without a finite place.
    if (!std::isfinite(lo.x) || !std::isfinite(lo.y) || !std::isfinite(hi.x) || !std::isfinite(hi.y)) return;
    c->setNeedsRender(IntRect({int64_t(lo.x), int64_t(lo.y)}, {int64_t(hi.x - lo.x), int64_t(hi.y - lo.y)}), true, true);
}

void TextGizmo::focusOnCaret() {
    const std::shared_ptr<Editor> e = editor();
    if (!e) return;
    // The caret is handed on in world coordinates, so the canvas's current zoom and position play
    // no part here.
    const AffineTransform toWorld = mLayerParentToWorld * layerMatrix();
    const Float2 a = toWorld * mCaret.topInLayerPosition.primary;
    const Float2 b = toWorld * mCaret.bottomInLayerPosition.primary;
    bringIntoView(*e, Rect::fromMinMax(Float2::min({a, b}), Float2::max({a, b})), false, true);
}

// Keyboard focus.

void TextGizmo::beginEditing(bool resetCaretIndex) {
    // Trimmed text refuses the keyboard and posts a notification of the attempt instead.
    if (mRenderData.trim != 1) {
        if (const auto e = editor()) e->notifications().post(DID_ATTEMPT_TRIMMED_TEXT_EDIT);
        return;
    }
    // Focus comes first, because restartCaretBlink() hides the caret of a gizmo that lacks it.
    becomeFirstResponder();
    restartCaretBlink();
    // The caret goes to the end of the text unless the caller has placed it, as a tap does.
    if (resetCaretIndex) {
        collapse(textLength());
        mContext.affinity.reset();
    }
    // The refresh works out the caret's place, which focusOnCaret() then brings into view.
    refresh();
    focusOnCaret();
}

bool TextGizmo::resignFirstResponder() {
    if (mCaretBlinkTimer) mCaretBlinkTimer->invalidate();
    // The caret is hidden directly, since the gizmo still counts as first responder here and
    // updateCaretLocation() would show it. The base class gives up the focus last.
    mCaret.hidden = true;
    collapse(mContext.selection().endIndex);
    mContext.affinity.reset();
    renderCanvasWhole();
    return View::resignFirstResponder();
}

std::vector<ui::KeyCommand> TextGizmo::keyCommands() {
    // The map stays empty when there is no editor, engine or preferences, and the lookup below
    // then runs without custom shortcuts.
    KeyboardShortcutMap custom;
    if (const auto e = editor())
        if (const auto& engine = e->engine())
            if (const std::shared_ptr<Preferences> p = engine->preferences()) custom = p->customShortcuts();
    std::vector<ui::KeyCommand> commands;
    const std::weak_ptr<TextGizmo> weak = std::static_pointer_cast<TextGizmo>(shared_from_this());
    for (const KeyboardShortcutEditorAction action : {KeyboardShortcutEditorAction::undo, KeyboardShortcutEditorAction::redo}) {
        const std::optional<KeyboardShortcut> s = KeyboardShortcut::shortcut(action, custom);
        // A shortcut that is missing or not valid adds no command, so the list may hold fewer than
        // two.
        if (!s || !s->isValid()) continue;
        ui::KeyCommand k;
        k.input = s->charactersIgnoringModifiers;
        k.modifierFlags = s->modifiers.toUIKeyModifierFlags().rawValue;
        const bool undo = action == KeyboardShortcutEditorAction::undo;
        k.action = undo ? "dummyKeyboardUndo" : "dummyKeyboardRedo";
        k.handler = [weak, undo] {
            if (const auto g = weak.lock()) undo ? g->dummyKeyboardUndo() : g->dummyKeyboardRedo();
        };
        commands.push_back(std::move(k));
    }
    return commands;
}

void TextGizmo::dummyKeyboardUndo() {
    // A command may still arrive after the keyboard has gone elsewhere, and it then does nothing.
    if (!isFirstResponder()) return;
    if (const auto e = editor()) pemlark::undo(*e);
}

void TextGizmo::dummyKeyboardRedo() {
    if (!isFirstResponder()) return;
    if (const auto e = editor()) pemlark::redo(*e);
}

void TextGizmo::pressesBegan(const ui::PressSet& presses, const ui::PressesEvent& event) {
    ui::PressSet rest;
    // Presses are sorted here: what the text uses is dropped from the set, and the rest goes on to
    // the base class.
    for (const ui::Press& press : presses) {
        if (!press.key || !isFirstResponder()) {
            rest.push_back(press);
            continue;
        }
        const ui::Key& key = *press.key;
        // The gizmo's own key handling goes first, and a key it takes does not reach the tests
        // below.
        if (mKeys.handle(*this, key)) continue;
        const uint32_t mods = key.modifierFlags & ui::KEY_MODIFIER_COMMAND_MASK;
        const std::string& k = key.charactersIgnoringModifiers;
        // Shift and alternate still type characters. Command or control makes the press a shortcut
        // and not typing.
        const bool plain = (mods & ~uint32_t(ui::KEY_MODIFIER_SHIFT | ui::KEY_MODIFIER_ALTERNATE)) == 0;
        // The input method edits its own composition.
        const bool composing = mContext.markedRange().has_value();
        if (plain && (key.keyCode == ui::KEYBOARD_RETURN || key.keyCode == ui::KEYPAD_ENTER || k == "\r")) {
            // The key is taken during a composition too, though it adds no line then, so it does
            // not go on to the base class.
            if (!composing) insertText("\n");
            continue;
        }
        // The clipboard's keys act on the text typed into, as in a text field, not on the
        // editor's layers.
        if (mods == ui::KEY_MODIFIER_COMMAND && (k == "c" || k == "x" || k == "v")) {
            // As with return, the key is used up while composing but changes nothing.
            if (!composing)
                clipboardEdit(k == "c" ? ui::StandardAction::copy : k == "x" ? ui::StandardAction::cut : ui::StandardAction::paste);
            continue;
        }
        // Typed characters: their text comes from the input method.
        if (plain && !key.characters.empty() && static_cast<unsigned char>(key.characters[0]) >= 0x20 &&
            key.characters != "\x7f" && k != ui::KEY_INPUT_ESCAPE && k.rfind("UIKeyInput", 0) != 0)
            continue;
        // What is left goes on, such as escape, keys without a character and shortcuts with
        // command that nothing above took.
        rest.push_back(press);
    }
    // The base class is not called when the text used each press. An empty set is still passed on
    // as it came.
    if (!rest.empty() || presses.empty()) View::pressesBegan(rest, event);
}

void TextGizmo::clipboardEdit(std::string_view action) {
    // Copying changes nothing and reads the text in place, while cut and paste get a copy of it to
    // work from. Other action names are ignored.
    if (action == ui::StandardAction::copy) TextEdit::copy(text(), mContext);
    else if (action == ui::StandardAction::cut) TextEdit::cut(std::string(text()), mContext);
    else if (action == ui::StandardAction::paste) TextEdit::paste(std::string(text()), mContext);
}

ui::Responder::ActionHandler TextGizmo::handlerForAction(std::string_view action) {
    // Without the keyboard the text has no claim on the standard actions, so the base class
    // answers for them.
    if (!isFirstResponder()) return View::handlerForAction(action);
    const std::weak_ptr<TextGizmo> weak = std::static_pointer_cast<TextGizmo>(shared_from_this());
    if (action == ui::StandardAction::selectAll)
        return [weak](const ui::Command*) {
            if (const auto g = weak.lock()) g->selectAll();
        };
    // The handler can run after the caller's string is gone, so it keeps its own copy of the
    // action's name.
    if (action == ui::StandardAction::copy || action == ui::StandardAction::cut || action == ui::StandardAction::paste)
        return [weak, action = std::string(action)](const ui::Command*) {
            // Whether a composition is open is tested when the handler runs, as one may have begun
            // since it was handed out.
            if (const auto g = weak.lock(); g && !g->mContext.markedRange()) g->clipboardEdit(action);
        };
    if (action == ui::StandardAction::delete_) {
        const TextEditingContext::Selection& s = mContext.selection();
        // With the caret at the end of the text there is no next character to delete, so no
        // handler is given.
        if (s.startIndex == s.endIndex && s.endIndex >= textLength()) return nullptr;
        return [weak](const ui::Command*) {
            if (const auto g = weak.lock()) g->mKeys.deleteSelectionOrNextCharacter(*g);
        };
    }
    // The editor's undo and redo, which hold the text's edits, as their keys give them.
    if (action == ui::StandardAction::undo || action == ui::StandardAction::redo) {
        const bool undo = action == ui::StandardAction::undo;
        const std::shared_ptr<Editor> e = editor();
        const std::shared_ptr<HistoryManager> history = e ? e->history() : nullptr;
        // No handler is given while the history has nothing to undo or redo.
        if (!history || !(undo ? history->canUndo() : history->canRedo())) return nullptr;
        return [weak, undo](const ui::Command*) {
            if (const auto g = weak.lock()) undo ? g->dummyKeyboardUndo() : g->dummyKeyboardRedo();
        };
    }
    return View::handlerForAction(action);
}

void TextGizmo::selectAll() {
    select(0, textLength());
    updateSelectionGeometry();
}

void TextGizmo::restoreSelection(IndexRange range) {
    const int64_t length = textLength();
    // The lower end is rounded back and the upper one on, so a range that cuts into characters
    // grows to hold them whole. With boundaries 0, 2, 3, the range 1..2 becomes 0..2.
    const int64_t lower = nearestBoundary(std::clamp<int64_t>(range.lower, 0, length), false);
    // The upper end is held between the lower one and the length, so a reversed or outdated range
    // cannot come out reversed.
    const int64_t upper = nearestBoundary(std::clamp<int64_t>(range.upper, lower, length), true);
    setSelectedTextRange(ui::TextOffsetRange::make(lower, upper));
    updateCaretLocation();
    setCaretNeedsRender();
}

// Hit test.

bool TextGizmo::pointInside(graphics::Point p, const ui::Event* event) const {
    // The handles are tested first, as they and their touch areas reach beyond the text's box. The
    // point is converted into each handle's own space.
    for (const auto& h : mHandles)
        if (!h->isHidden() && h->pointInside(h->convertFromView(p, this), event)) return true;
    // The selection handles exist once setUp() has run, and until then they are skipped.
    if (mSelectionStartHandle && mSelectionEndHandle)
        for (const auto* h : {mSelectionStartHandle.get(), mSelectionEndHandle.get()})
            if (!h->isHidden() && h->pointInside(h->convertFromView(p, this), event)) return true;
    // Made by inverted(), the screen-to-layer matrix of a text squashed flat is its own matrix,
    // which has no inverse: drawn as a line or a point, the text is hit only on its handles.
    if (!mScreenToLayer.inverse()) return false;
    return mContentBounds.contains(mScreenToLayer * gizmoPoint(p));
}

// Gestures.

void TextGizmo::tapped(Float2 location) {
    if (isFirstResponder() && mRenderData.layoutData) {
        const IndexOnLine hit = closestIndex(location);
        // The selection and the affinity are copied, because collapse() and the line after it
        // overwrite them before the comparison.
        const TextEditingContext::Selection before = mContext.selection();
        const std::optional<int64_t> preferenceBefore = mContext.affinity;
        // The selection's upper end does not belong to it, so with 3..7 selected a tap at 7 places
        // the caret and one at 6 opens the actions.
        if (before.isCaret() || hit.index < before.startIndex || hit.index >= before.endIndex) {
            collapse(hit.index);
            mContext.affinity = hit.line;
            // A tap where the caret already stands opens the actions. Both the offset and the line
            // must match, since at a wrap one offset shows on two lines. With no line remembered
            // the offset is enough.
            if (before.isCaret() && before.startIndex == hit.index && (!preferenceBefore || *preferenceBefore == hit.line)) {
                // The actions are anchored on the caret, so its place is brought up to date first.
                // They also open after collapse(), whose change notice would close them.
                updateCaretLocation();
                showTapActions(location, true);
            }
        } else {
            const std::vector<TextLine>& lines = mRenderData.layoutData->lines;
            // Within a selection the actions are anchored at the tap's x and the top of the tapped
            // line. A line number outside the layout falls back to 0, the origin of the layer's y.
            const float top = hit.line >= 0 && hit.line < int64_t(lines.size()) ? float(lines[size_t(hit.line)].frame.minY()) : 0;
            const Float2 anchor = mScreenToLayer.inverted() * Float2{0, top};
            showTapActions({location.x, anchor.y}, false);
        }
        restartCaretBlink();
        updateCaretLocation();
        focusOnCaret();
        return;
    }
    // The gizmo has focus but no layout, so there is nothing to place a caret in.
    if (isFirstResponder()) return;
    const IndexOnLine hit = closestIndex(location);
    collapse(hit.index);
    mContext.affinity = hit.line;
    // The caret is already where the tap fell, so it must not be sent to the end of the text.
    beginEditing(false);
}

// Answers ahead of the tap whether tapped() will open the actions. The two conditions must change
// together, or a single tap would wait for no reason or open the actions too early.
bool TextGizmo::tapOpensActions(Float2 location) const {
    if (!isFirstResponder() || !mRenderData.layoutData) return false;
    const IndexOnLine hit = closestIndex(location);
    const TextEditingContext::Selection& s = mContext.selection();
    if (!s.isCaret()) return hit.index >= s.startIndex && hit.index < s.endIndex;
    return s.startIndex == hit.index && (!mContext.affinity || *mContext.affinity == hit.line);
}

void TextGizmo::doubleTapped() { selectWordAtCaret(); }

void TextGizmo::tripleTapped() {
    select(0, textLength());
    updateSelectionGeometry();
}

void TextGizmo::selectWordAtCaret() {
    const std::optional<int64_t> caret = mContext.caretIndex();
    // The caret from the tap before is what gets extended, so without focus or a caret nothing is
    // selected.
    if (!isFirstResponder() || !caret || *caret > textLength()) return;
    const std::u16string u = utf16FromUtf8(text());
    const std::vector<size_t> bounds = graphemeBoundaries(u);
    const auto at = std::find(bounds.begin(), bounds.end(), size_t(*caret));
    // The walk goes from boundary to boundary, so a caret that is not on one is left alone.
    if (at == bounds.end()) return;
    // Tests one character, the text between two neighbouring boundaries, so marks and joined parts
    // are judged along with their base.
    const auto blank = [&](size_t from, size_t to) { return isWhitespace(utf8FromUtf16(u.substr(from, to - from)), true); };
    auto start = at;
    while (start != bounds.begin() && !blank(*(start - 1), *start)) --start;
    // A word is a run without blanks, punctuation included. In "ab cd" with the caret at 4, the
    // start goes back to 3, the end goes on to 5, and 3..5 is selected.
    auto end = at;
    while (end + 1 != bounds.end() && !blank(*end, *(end + 1))) ++end;
    // With a blank or the text's edge on both sides there is no word, and the caret stays.
    if (*start == *end) {
        collapse(mContext.selection().endIndex);
        mContext.affinity.reset();
        return;
    }
    select(int64_t(*start), int64_t(*end));
    updateSelectionGeometry();
}

void TextGizmo::handleDrag(ContinuousInputState state, Float2 location, Float2 translation) {
    // A cancelled drag does not undo the steps already made; it ends the selecting and starts the
    // blinking again.
    if (state == ContinuousInputState::cancelled) {
        mPanSelects = false;
        restartCaretBlink();
        return;
    }
    const std::shared_ptr<TextGizmoDelegate> d = delegate();
    const std::shared_ptr<Editor> e = editor();
    const std::shared_ptr<Canvas> c = canvas();
    if (d && e && c) {
        // Moving the layer is what happens when no preferences can be read.
        auto behaviour = Preferences::Gestures::TextLayerDragBehaviour::moveTextLayer;
        if (const auto& engine = e->engine())
            if (const std::shared_ptr<Preferences> p = engine->preferences()) behaviour = p->gestures().textLayerDragBehaviour;
        if (behaviour == Preferences::Gestures::TextLayerDragBehaviour::createSelection) {
            const int64_t i = closestIndex(location).index;
            TextEditingContext::Selection s = mContext.selection();
            // The offset where the drag began is kept as the fixed end. It is cleared when the
            // drag ends, which leaves the last selected range as it is.
            if (state.isBegan()) s.tempCaretIndex = i;
            if (state.isEnded()) s.tempCaretIndex.reset();
            mPanSelects = !state.isEnded();
            mContext.setSelection(s);
            if (const std::optional<int64_t> a = mContext.selection().tempCaretIndex) {
                // The fixed end may be on either side of the finger: begun at 7, a drag to 3
                // selects 3..7 and one to 9 selects 7..9. The new selection must carry the fixed
                // end on for the next step.
                TextEditingContext::Selection next{std::min(*a, i), std::max(*a, i)};
                next.tempCaretIndex = a;
                mContext.setSelection(next);
            }
            updateSelectionGeometry();
        } else {
            const AffineTransform viewToWorld = (c->canvasToScreen() * c->worldToCanvas()).inverted();
            // A parent squashed flat takes no move back into its space: the text stays.
            if (const std::optional<AffineTransform> worldToParent = mLayerParentToWorld.inverse()) {
                // The step is a direction and not a point, so it is converted without the
                // matrices' translation: from view to world and then into the parent, the space
                // the layer's position is given in.
                const Float2 inParent = worldToParent->transformVector(viewToWorld.transformVector(translation));
                d->textGizmoDragged(state, mRenderData.transform.position + inParent);
            }
            // The next step is added to the position in mRenderData, so this must be read back
            // here for the steps to add up.
            refresh();
            if (isFirstResponder()) {
                // The caret stays lit while the layer is moved. The blinking starts again when the
                // drag ends, below.
                if (mCaretBlinkTimer) mCaretBlinkTimer->invalidate();
                mCaret.alpha = 1;
            }
        }
    }
    if (state.isEnded()) restartCaretBlink();
}

// Handles.

std::shared_ptr<ui::View> TextGizmo::getDragSpaceView(GizmoHandle&) { return superview(); }

void TextGizmo::gizmoHandleDragged(GizmoHandle& handle) {
    // Both kinds of handle report to this gizmo, and the type tells a selection handle from a
    // width handle.
    if (auto* s = dynamic_cast<TextSelectionHandle*>(&handle)) selectionHandleDragged(*s);
    else widthHandleDragged(handle);
}

// The gizmo's handles are made with tappable off, so there is nothing to do for a tap.
void TextGizmo::gizmoHandleTapped(GizmoHandle&, TapGestureRecognizer&) {}

void TextGizmo::widthHandleDragged(GizmoHandle& handle) {
    // One width handle works at a time. The other is ignored until the drag of the first has
    // ended, so the two cannot both set the width.
    if (mHandleBeingDragged && mHandleBeingDragged.get() != &handle &&
        mHandleBeingDragged->dragState() != ContinuousInputState::ended)
        return;
    mHandleBeingDragged = std::static_pointer_cast<GizmoHandle>(handle.shared_from_this());
    const std::shared_ptr<TextGizmoDelegate> d = delegate();
    const std::shared_ptr<Canvas> c = canvas();
    if (d && c && mRenderData.layoutData) {
        const TextLayoutData& layout = *mRenderData.layoutData;
        // The drag location is in the superview's space, and the inverse matrix takes it to the
        // world, where the fixed edge is measured too.
        const Float2 drag = (c->canvasToScreen() * c->worldToCanvas()).inverted() * handle.dragLocation();
        const AffineTransform toWorld = mLayerParentToWorld * layerMatrix();
        // The fixed point is the one opposite the handle: for the right handle, with idX 1 and idY
        // 0.5, it is the middle of the left edge.
        const Float2 anchor = toWorld * (layout.textBounds.size * Float2{1 - handle.idX, 1 - handle.idY});
        const Float2 u{toWorld.a, toWorld.c};
        const float uu = dot(u, u);
        // A text squashed to no width has none to read off the drag: it keeps its own.
        if (!(uu > 0)) {
            if (handle.dragState().isEnded()) mHandleBeingDragged.reset();
            return;
        }
        // Projects the drag onto the text's own x axis, so moves across it do not count. Dividing
        // by the squared length also takes out the scale: with an axis of (2, 0) and a drag of
        // 300, 600 / 4 gives a width of 150.
        const float h = dot(u, drag - anchor) / uu;
        const bool left = handle.idX < 0.5f;
        // The left handle pulls towards negative values. A drag past the fixed edge gives 0 and
        // does not grow the text out on the other side.
        const float raw = (left ? h > 0 : h < 0) ? 0 : std::abs(h);
        const float padding = layout.textBounds.size.x - layout.textBoundsWithoutOutlinePadding.size.x;
        // The measured box includes the outline's padding, which the width to be set does not, so
        // it is taken off. The width stays at 1 or more.
        const float width = std::max(raw - padding, 1.0f);
        Float2 position = mRenderData.transform.position;
        // Text grows from its position, so with the left handle the position moves by the change
        // in width to hold the right edge still. From 200 to 150 wide it moves 50 along the text's
        // x axis.
        if (left)
            position = position + layerMatrix().transformVector({layout.textBoundsWithoutOutlinePadding.size.x - width, 0});
        d->textGizmoWidthChanged(handle.dragState(), width, position);
        refresh();
    }
    // Letting go of the handle at the end of its drag frees the other one.
    if (handle.dragState().isEnded()) mHandleBeingDragged.reset();
}

// Tap actions.

std::shared_ptr<ActionsPopover> TextGizmo::makeTapActions() {
    // The actions depend on the selection and the pasteboard at this moment. When none apply, the
    // result is null and nothing is shown.
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = 33;
    menu->options.width = 160;
    menu->options.tintColor = canvasMenuTint();
    menu->options.accessibilityId = "editor/gizmos/text/actions";
    const std::weak_ptr<TextGizmo> weak = std::static_pointer_cast<TextGizmo>(shared_from_this());
    // The actions are plain functions without captures, and the wrapper holds the gizmo weakly, so
    // an open menu does not keep it alive.
    const auto act = [weak](void (*body)(TextGizmo&)) {
        return [weak, body] {
            if (const auto g = weak.lock()) body(*g);
        };
    };
    const TextEditingContext::Selection& s = mContext.selection();
    std::vector<ActionsPopover::Action> group;
    if (!s.isCaret()) {
        group.push_back({"editor.copy", Icon::actions_copy.image(),
                         act([](TextGizmo& g) { TextEdit::copy(g.text(), g.mContext); })});
        group.push_back({"editor.cut", Icon::actions_cut.image(),
                         act([](TextGizmo& g) { TextEdit::cut(std::string(g.text()), g.mContext); })});
    }
    if (ui::Pasteboard::general().string())
        group.push_back({"editor.paste", Icon::actions_paste.image(), act([](TextGizmo& g) {
                             // The pasteboard is read again when the action is chosen, as it may
                             // have changed or been emptied while the menu was open.
                             if (const std::optional<std::string> pasted = ui::Pasteboard::general().string())
                                 TextEdit::insert(*pasted, std::string(g.text()), g.mContext);
                         })});
    if (!s.isCaret())
        group.push_back({"editor.deselect", Icon::actions_clear_selection.image(), act([](TextGizmo& g) {
                             g.collapse(g.mContext.selection().endIndex);
                             g.mContext.affinity.reset();
                         })});
    // Left out when the whole text is selected already, which is also true of a caret in an empty
    // text.
    if (!(s.startIndex == 0 && s.endIndex == textLength()))
        group.push_back({"editor.select_all", Icon::actions_create_selection.image(), act([](TextGizmo& g) { g.selectAll(); })});
    if (group.empty()) return nullptr;
    menu->actions.push_back({std::move(group)});
    return menu;
}

void TextGizmo::showTapActions(Float2 location, bool atCaret) {
    const std::shared_ptr<Editor> e = editor();
    if (!delegate() || !e) return;
    const std::shared_ptr<ActionsPopover> menu = makeTapActions();
    if (!menu) return;
    Float2 anchor = location;
    // At the caret the menu points to the middle of the primary caret, wherever on it the tap
    // fell. Otherwise it points to the location given.
    if (atCaret) {
        const AffineTransform layerToView = mScreenToLayer.inverted();
        anchor = (layerToView * mCaret.topInLayerPosition.primary + layerToView * mCaret.bottomInLayerPosition.primary) * 0.5f;
    }
    const std::shared_ptr<EditorScreen>& screen = e->viewController();
    if (!screen) return;
    auto popover = std::make_shared<Popover>(menu);
    popover->sourceView = shared_from_this();
    // The anchor is in the gizmo's own coordinates, as the gizmo is the source view.
    popover->sourceRect = graphics::Rect{{anchor.x, anchor.y}, {1, 1}};
    popover->options.permittedArrowDirections = {PopoverArrowDirection::down, PopoverArrowDirection::up};
    present(*screen, popover, true);
    // Held weakly: the gizmo needs the menu just to dismiss it, and one that is already gone gives
    // null there.
    mPresentedTapActions = menu;
}

void TextGizmo::dismissTapActions() {
    const std::shared_ptr<ActionsPopover> menu = mPresentedTapActions.lock();
    // The pointer is cleared before the dismissal, so a call that comes back here during it finds
    // nothing to dismiss.
    mPresentedTapActions.reset();
    if (menu) dismissPopover(*menu, true);
}

}  // namespace pemlark
