/*
 * Converts the editor's persistent options to and from JSON values, with a toJson and fromJson
 * pair for each stored object. EditorState::toJson nests the tools' objects under its own keys,
 * and its fromJson reads them back in turn, the first failure ending the read with that error. A
 * key that a writer leaves out at its default is read as optional, so its absence keeps the value
 * of the freshly constructed struct, while required keys are written unconditionally. Writer,
 * reader and the header's defaults therefore have to change together. Keys are scoped to their
 * object: "sC" is a colour in the editor state but a collection id in a brush tool.
 */
#include "engine/core/EditorState.hpp"

#include "engine/core/StoredForm.hpp"

#include <algorithm>
#include <vector>

namespace pemlark {
namespace {

using stored::contiguousFromRaw;
using stored::raw;
using stored::readIfPresent;
using stored::readRawIfPresent;
using stored::readRawRequired;
using stored::readRequired;

// Leaves the key out when the value equals the default, so the reading side has to use
// readRawIfPresent and start from the same default.
template <class E>
void setRawIfNot(json::Value& o, std::string_view key, E value, E defaultValue) {
    if (value != defaultValue) o.set(key, raw(value));
}

}  // namespace

// The 14 has to follow the number of tool types, because contiguousFromRaw takes the count as a
// template argument and can't derive it from the enumeration.
std::optional<ToolType> toolTypeFromRaw(int64_t raw) { return contiguousFromRaw<ToolType, 14>(raw); }

// Transform tool, version 2.

json::Value TransformToolState::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(2));
    // Written even when it is the default, bilinear, because fromJson requires it.
    o.set("rF", raw(resizingFilter));
    // These three tests hard-code the header's default of true. If one of those defaults became
    // false, a true value would be left out here and read back as false.
    if (!showMotionPath) o.set("sMP", json::Value(false));
    if (!createSelectionWithSecondToolTap) o.set("cS", json::Value(false));
    if (!smartPixelEditModeSwitching) o.set("sPE", json::Value(false));
    return o;
}

Result<TransformToolState> TransformToolState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "TransformToolState"));
    PEMLARK_TRY(stored::readVersion(value, 2));
    TransformToolState s;
    // The 2 is the number of ResizingFilter values, 0 and 1. It has to grow with the enumeration,
    // or a new filter could be written but not read back.
    PEMLARK_TRY(readRawRequired(value, "rF", contiguousFromRaw<ResizingFilter, 2>, "ResizingFilter", s.resizingFilter));
    PEMLARK_TRY(readIfPresent(value, "sMP", s.showMotionPath));
    PEMLARK_TRY(readIfPresent(value, "cS", s.createSelectionWithSecondToolTap));
    PEMLARK_TRY(readIfPresent(value, "sPE", s.smartPixelEditModeSwitching));
    return s;
}

// Selection tool, version 1.

json::Value SelectionToolState::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    // Both keys are required on reading. A default selection tool is thus stored as "v" 1, "sA"
    // false and "sM" 0, with no "mC".
    o.set("sA", json::Value(subtractNewAreas));
    o.set("sM", raw(selectionMode));
    if (!manuallyCloseSelection) o.set("mC", json::Value(false));
    return o;
}

Result<SelectionToolState> SelectionToolState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "SelectionToolState"));
    PEMLARK_TRY(stored::readVersion(value, 1));
    SelectionToolState s;
    PEMLARK_TRY(readRequired(value, "sA", s.subtractNewAreas));
    // A missing mode is an error here, unlike the fill tool's "sM", which falls back to its
    // default.
    PEMLARK_TRY(readRawRequired(value, "sM", contiguousFromRaw<SelectionMode, 3>, "SelectionMode", s.selectionMode));
    PEMLARK_TRY(readIfPresent(value, "mC", s.manuallyCloseSelection));
    return s;
}

// Brush tools, version 1.

json::Value BrushToolState::PerBrushInfo::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    // Neither value is left out at its default, so changing the defaults of 40 and 1 would not
    // alter brushes already stored.
    o.set("sz", json::Value(size));
    o.set("st", json::Value(strength));
    return o;
}

// One entry lacking its size or strength fails the whole read, since BrushToolState::fromJson
// returns the error instead of skipping the pair.
Result<BrushToolState::PerBrushInfo> BrushToolState::PerBrushInfo::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "PerBrushInfo"));
    PEMLARK_TRY(stored::readVersion(value, 1));
    PerBrushInfo info;
    PEMLARK_TRY(readRequired(value, "sz", info.size));
    PEMLARK_TRY(readRequired(value, "st", info.strength));
    return info;
}

json::Value BrushToolState::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    // Just the ids of the two handles are stored; fromJson builds new handles from them.
    o.set("sC", selectedBrushCollection.id().toJson());
    o.set("sB", selectedBrush.id().toJson());
    // Pointers avoid copying the entries and stay valid because the map isn't changed while they
    // are in use.
    std::vector<const std::pair<const GUID, PerBrushInfo>*> entries;
    for (const auto& entry : brushInfo) entries.push_back(&entry);
    // An unordered_map has no defined iteration order. Sorting by id gives equal states the same
    // array, whatever order their brushes were added in.
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    json::Value flat = json::Value::array();
    for (const auto* entry : entries) {
        // The id goes directly before its info, as fromJson relies on position alone. Brushes A
        // and B give four elements: A, info of A, B, info of B.
        flat.push(entry->first.toJson());
        flat.push(entry->second.toJson());
    }
    o.set("bI", std::move(flat));
    if (showCursor) o.set("cE", json::Value(true));
    if (eraseOnlySelectedPathLayers) o.set("eSP", json::Value(true));
    if (smudgeOnlySelectedPathLayers) o.set("sSP", json::Value(true));
    return o;
}

Result<BrushToolState> BrushToolState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "BrushToolState"));
    PEMLARK_TRY(stored::readVersion(value, 1));
    auto collection = json::field<GUID>(value, "sC");
    if (!collection) return collection.error();
    auto brush = json::field<GUID>(value, "sB");
    if (!brush) return brush.error();
    BrushToolState s;
    s.selectedBrushCollection = BrushCollectionHandle(std::move(*collection));
    s.selectedBrush = BrushSettingsHandle(std::move(*brush));

    auto flat = value.require("bI");
    if (!flat) return flat.error();
    if (!(*flat)->isArray()) return Error::invalid("BrushToolState: \"bI\" is not an array");
    const json::Array& items = (*flat)->elements();
    // The loop reads items[i + 1] without a bounds check of its own, so the count must be even.
    // With three elements, the step at i = 2 would read items[3], past the end.
    if (items.size() % 2 != 0) return Error::invalid("BrushToolState: \"bI\" has an odd number of entries");
    for (size_t i = 0; i < items.size(); i += 2) {
        auto id = GUID::fromJson(items[i]);
        if (!id) return stored::withKey(id.error(), "bI");
        auto info = PerBrushInfo::fromJson(items[i + 1]);
        if (!info) return stored::withKey(info.error(), "bI");
        // If an id occurs twice, the later pair replaces the earlier one. An empty array leaves
        // the map empty.
        s.brushInfo[std::move(*id)] = *info;
    }
    PEMLARK_TRY(readIfPresent(value, "cE", s.showCursor));
    PEMLARK_TRY(readIfPresent(value, "eSP", s.eraseOnlySelectedPathLayers));
    PEMLARK_TRY(readIfPresent(value, "sSP", s.smudgeOnlySelectedPathLayers));
    return s;
}

// Fill tool, version 1.

json::Value FillToolState::toJson() const {
    // Comparing with a default-constructed state keeps the omission tests in step with the header.
    // Changing a default there still changes what already stored objects without that key mean.
    const FillToolState d;
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    setRawIfNot(o, "sM", samplingMode, d.samplingMode);
    setRawIfNot(o, "bM", blendMode, d.blendMode);
    // The threshold and "sE" further down are written without a default test, because fromJson
    // fails if either is missing.
    o.set("th", json::encode(threshold));
    json::encodeIfNotDefault(o, "eR", expandRadius, d.expandRadius);
    json::encodeIfNotDefault(o, "aA", antialias, d.antialias);
    json::encodeIfNotDefault(o, "bR", blurRadius, d.blurRadius);
    o.set("sE", json::Value(smartRecolor));
    json::encodeIfNotDefault(o, "cG", closeGaps, d.closeGaps);
    json::encodeIfNotDefault(o, "gS", maxGapSize, d.maxGapSize);
    setRawIfNot(o, "vFM", vectorFillMode, d.vectorFillMode);
    json::encodeIfNotDefault(o, "mVFS", mergeVectorFillShapes, d.mergeVectorFillShapes);
    return o;
}

Result<FillToolState> FillToolState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "FillToolState"));
    PEMLARK_TRY(stored::readVersion(value, 1));
    FillToolState s;
    PEMLARK_TRY(readRawIfPresent(value, "sM", contiguousFromRaw<SamplingMode, 2>, "SamplingMode", s.samplingMode));
    PEMLARK_TRY(readRawIfPresent(value, "bM", contiguousFromRaw<BlendMode, 4>, "FillToolBlendMode", s.blendMode));
    // The struct's default of 90 is no fallback: an object without "th" is rejected.
    PEMLARK_TRY(readRequired(value, "th", s.threshold));
    PEMLARK_TRY(readIfPresent(value, "eR", s.expandRadius));
    PEMLARK_TRY(readIfPresent(value, "aA", s.antialias));
    PEMLARK_TRY(readIfPresent(value, "bR", s.blurRadius));
    PEMLARK_TRY(readRequired(value, "sE", s.smartRecolor));
    PEMLARK_TRY(readIfPresent(value, "cG", s.closeGaps));
    PEMLARK_TRY(readIfPresent(value, "gS", s.maxGapSize));
    PEMLARK_TRY(readRawIfPresent(value, "vFM", contiguousFromRaw<VectorFillMode, 3>, "VectorFillMode",
                                 s.vectorFillMode));
    PEMLARK_TRY(readIfPresent(value, "mVFS", s.mergeVectorFillShapes));
    return s;
}

// Path tool, version 1.

json::Value PathToolState::toJson() const {
    // Only the style is compared with a default object; the tool's own fields are handled
    // separately below.
    const PathStyle d;
    const PathStyle& style = defaultPathStyle;
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    o.set("md", raw(mode));
    // The style gets no nested object, so its keys share one namespace with "md", "aSP" and "cVG"
    // and must not collide with them.
    json::encodeIfNotDefault(o, "st", style.stroked, d.stroked);
    json::encodeIfNotDefault(o, "fl", style.filled, d.filled);
    json::encodeIfNotDefault(o, "sW", style.strokeWidth, d.strokeWidth);
    setRawIfNot(o, "sA", style.strokeAlignment, d.strokeAlignment);
    setRawIfNot(o, "cS", style.capStyle, d.capStyle);
    setRawIfNot(o, "jS", style.joinStyle, d.joinStyle);
    // Both flags default to false, so only true is stored and an absent key reads as false.
    if (addSubpathsInFreehandMode) o.set("aSP", json::Value(true));
    if (createVectorGroups) o.set("cVG", json::Value(true));
    return o;
}

Result<PathToolState> PathToolState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "PathToolState"));
    PEMLARK_TRY(stored::readVersion(value, 1));
    PathToolState s;
    // This is a reference into s, so the style keys read below land in the returned state. A copy
    // would lose them.
    PathStyle& style = s.defaultPathStyle;
    PEMLARK_TRY(readRawRequired(value, "md", contiguousFromRaw<DrawMode, 4>, "DrawMode", s.mode));
    PEMLARK_TRY(readIfPresent(value, "st", style.stroked));
    PEMLARK_TRY(readIfPresent(value, "fl", style.filled));
    PEMLARK_TRY(readIfPresent(value, "sW", style.strokeWidth));
    PEMLARK_TRY(readRawIfPresent(value, "sA", contiguousFromRaw<StrokeAlignment, 3>, "StrokeAlignment",
                                 style.strokeAlignment));
    PEMLARK_TRY(readRawIfPresent(value, "cS", contiguousFromRaw<LineCapStyle, 3>, "LineCapStyle", style.capStyle));
    PEMLARK_TRY(readRawIfPresent(value, "jS", contiguousFromRaw<LineJoinStyle, 3>, "LineJoinStyle", style.joinStyle));
    PEMLARK_TRY(readIfPresent(value, "aSP", s.addSubpathsInFreehandMode));
    PEMLARK_TRY(readIfPresent(value, "cVG", s.createVectorGroups));
    return s;
}

// Bone and mesh tools: no version, every key optional.

json::Value BoneToolState::toJson() const {
    // With every option at its default, the result is an empty object, which fromJson turns back
    // into the default state.
    json::Value o = json::Value::object();
    // This tests for the one mode that isn't the default. A third mode would need a wider
    // condition here and a higher count in fromJson, or it would be dropped on writing.
    if (editMode == EditMode::transform) o.set("eM", raw(editMode));
    if (!positionEditingEnabled) o.set("pEE", json::Value(false));
    if (scaleEditingEnabled) o.set("sEE", json::Value(true));
    if (!selectClosestBoneWhenDragging) o.set("sCB", json::Value(false));
    return o;
}

Result<BoneToolState> BoneToolState::fromJson(const json::Value& value) {
    // There is no version to branch on, so a change to the meaning of a key can't be told apart
    // from older data.
    PEMLARK_TRY(stored::requireObject(value, "BoneToolState"));
    BoneToolState s;
    PEMLARK_TRY(readRawIfPresent(value, "eM", contiguousFromRaw<EditMode, 2>, "BoneToolState.EditMode", s.editMode));
    PEMLARK_TRY(readIfPresent(value, "pEE", s.positionEditingEnabled));
    PEMLARK_TRY(readIfPresent(value, "sEE", s.scaleEditingEnabled));
    PEMLARK_TRY(readIfPresent(value, "sCB", s.selectClosestBoneWhenDragging));
    return s;
}

json::Value MeshToolState::toJson() const {
    json::Value o = json::Value::object();
    // Add mode gives an empty object, cut gives "eM" 1 and transform gives "eM" 2.
    if (editMode != EditMode::add) o.set("eM", raw(editMode));
    return o;
}

Result<MeshToolState> MeshToolState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "MeshToolState"));
    MeshToolState s;
    PEMLARK_TRY(readRawIfPresent(value, "eM", contiguousFromRaw<EditMode, 3>, "MeshToolState.EditMode", s.editMode));
    return s;
}

// Editor state, version 3.

const EditorState& EditorState::defaultState() {
    // Built on the first call, which C++ makes thread-safe, and kept until the program ends, so
    // callers may hold on to the reference.
    static const EditorState state;
    return state;
}

json::Value EditorState::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(3));
    // The key is written even without a tool, since fromJson treats a missing "sT" as an error and
    // a null one as no tool.
    o.set("sT", selectedTool ? raw(*selectedTool) : json::Value());
    o.set("pC", primaryColor.toJson());
    o.set("sC", secondaryColor.toJson());
    o.set("snE", json::Value(snappingEnabled));
    o.set("trS", transformToolState.toJson());
    o.set("slS", selectionToolState.toJson());
    // Brush, eraser and smudge share one stored form and differ only in their key, so a change to
    // BrushToolState affects all three.
    o.set("brS", brushToolState.toJson());
    o.set("erS", eraserToolState.toJson());
    o.set("smS", smudgeToolState.toJson());
    o.set("flS", fillToolState.toJson());
    o.set("paS", pathToolState.toJson());
    o.set("boS", boneToolState.toJson());
    o.set("meS", meshToolState.toJson());
    return o;
}

Result<EditorState> EditorState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "EditorState"));
    // Unlike the tools' readers, this one keeps the version, because it decides below which keys
    // are required. The nested objects with a version of their own check it separately.
    auto version = stored::readVersion(value, 3);
    if (!version) return version.error();
    EditorState s;
    auto tool = value.require("sT");
    if (!tool) return tool.error();
    if ((*tool)->isNull()) {
        // The assignment is needed because a new EditorState starts with the brush selected;
        // without it, a stored null would come back as the brush.
        s.selectedTool = std::nullopt;
    } else {
        // Null has been dealt with by now, so a value that is no known tool number fails the read
        // and doesn't become "no tool".
        auto t = stored::decodeRaw<ToolType>(**tool, toolTypeFromRaw, "ToolType");
        if (!t) return stored::withKey(t.error(), "sT");
        s.selectedTool = *t;
    }
    PEMLARK_TRY(readRequired(value, "pC", s.primaryColor));
    PEMLARK_TRY(readRequired(value, "sC", s.secondaryColor));
    // For versions 1 and 2 the key isn't looked at and snapping stays on, the struct's default.
    if (*version >= 3) PEMLARK_TRY(readRequired(value, "snE", s.snappingEnabled));
    PEMLARK_TRY(readRequired(value, "trS", s.transformToolState));
    PEMLARK_TRY(readRequired(value, "slS", s.selectionToolState));
    PEMLARK_TRY(readRequired(value, "brS", s.brushToolState));
    PEMLARK_TRY(readRequired(value, "erS", s.eraserToolState));
    PEMLARK_TRY(readRequired(value, "smS", s.smudgeToolState));
    PEMLARK_TRY(readRequired(value, "flS", s.fillToolState));
    // A version 2 object must have the path tool but no snapping flag; a version 1 object keeps
    // the default path tool.
    if (*version >= 2) PEMLARK_TRY(readRequired(value, "paS", s.pathToolState));
    // toJson writes both of these, yet they are optional at any version, so an object without them
    // keeps the default bone and mesh tools.
    PEMLARK_TRY(readIfPresent(value, "boS", s.boneToolState));
    PEMLARK_TRY(readIfPresent(value, "meS", s.meshToolState));
    return s;
}

}  // namespace pemlark
