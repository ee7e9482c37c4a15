// Layered documents checked against an independent library under node (tests/tools/psd): files it
// writes at test time read by ours to the same tree, seeded random trees, and our exports of built
// clips read by it. One node run writes a batch of files, one reads a batch.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/PSDDocumentExport.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/io/psd/PSDImport.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "platform/json/Json.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/testkit/NodeScript.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace pemlark::psd::agpsdtest {

using json::Value;

// ---- reading both sides

std::vector<uint8_t> agPsdFileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A document read by ours, with the bytes its merged image and nested documents point into.
struct OurDocument {
    std::vector<uint8_t> bytes;
    std::optional<PSDInfo> info;
};

std::unique_ptr<OurDocument> readOurs(const std::filesystem::path& path) {
    auto doc = std::make_unique<OurDocument>();
    doc->bytes = agPsdFileBytes(path);
    Progress progress;
    ResultOrError<PSDInfo> read =
        readPSDInfo(doc->bytes.data(), int64_t(doc->bytes.size()), path.filename().string(), PSDImportOptions{}, progress);
    if (read) doc->info = std::move(read.value());
    return doc;
}

const Value& member(const Value& v, std::string_view key) {
    static const Value null;
    const Value* found = v.find(key);
    return found ? *found : null;
}
double number(const Value& v, std::string_view key, double fallback = 0) {
    const Value& m = member(v, key);
    return m.isNumber() ? m.toDouble().value() : fallback;
}
std::string text(const Value& v, std::string_view key) {
    const Value& m = member(v, key);
    return m.isString() ? m.toString().value() : std::string();
}
bool flag(const Value& v, std::string_view key) {
    const Value& m = member(v, key);
    return m.isBool() && m.toBool().value();
}

std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

// The library's names of the blend keys.
std::string blendName(PSDBlendMode mode) {
    static const std::map<std::string, std::string> names{
        {"pass", "pass through"}, {"norm", "normal"},       {"diss", "dissolve"},     {"dark", "darken"},
        {"mul ", "multiply"},     {"idiv", "color burn"},   {"lbrn", "linear burn"},  {"dkCl", "darker color"},
        {"lite", "lighten"},      {"scrn", "screen"},       {"div ", "color dodge"},  {"lddg", "linear dodge"},
        {"lgCl", "lighter color"}, {"over", "overlay"},     {"sLit", "soft light"},   {"hLit", "hard light"},
        {"vLit", "vivid light"},  {"lLit", "linear light"}, {"pLit", "pin light"},    {"hMix", "hard mix"},
        {"diff", "difference"},   {"smud", "exclusion"},    {"fsub", "subtract"},     {"fdiv", "divide"},
        {"hue ", "hue"},          {"sat ", "saturation"},   {"colr", "color"},        {"lum ", "luminosity"}};
    const auto raw = uint32_t(mode);
    const std::string key{char(raw >> 24), char(raw >> 16), char(raw >> 8), char(raw)};
    const auto found = names.find(key);
    return found == names.end() ? key : found->second;
}

// Our records as the library nests them: from the top record down, a folder opens a level and its
// end marker closes it; each level bottom first.
struct OurNode {
    const LayerRecord* record = nullptr;
    std::vector<OurNode> children;
};
std::vector<OurNode> treeOf(const PSDInfo& info) {
    std::vector<OurNode> root;
    std::vector<std::vector<OurNode>*> stack{&root};
    for (size_t i = info.layers.size(); i-- > 0;) {
        const LayerRecord& record = info.layers[i];
        if (record.type.is<PSDLayerType::FolderEnd>()) {
            if (stack.size() > 1) stack.pop_back();
            continue;
        }
        std::vector<OurNode>& level = *stack.back();
        level.insert(level.begin(), OurNode{&record, {}});
        if (record.type.is<PSDLayerType::Folder>()) stack.push_back(&level.front().children);
    }
    return root;
}

std::string kindOf(const LayerRecord& record) {
    if (record.type.is<PSDLayerType::Folder>()) return "group";
    if (record.type.is<PSDLayerType::Text>()) return "text";
    if (record.type.is<PSDLayerType::Placed>() || record.type.is<PSDLayerType::Linked>()) return "placed";
    if (record.type.is<PSDLayerType::Vector>()) return "shape";
    return "layer";
}

const std::vector<uint8_t>* planeOf(const LayerRecord& record, LayerRecord::ChannelId id) {
    for (const LayerRecord::Channel& channel : record.channels)
        if (channel.id == id && channel.data && channel.data->bytes) return &*channel.data->bytes;
    return nullptr;
}

const AdditionalLayerInfo* blockOf(const std::vector<AdditionalLayerInfo>& blocks, AdditionalLayerInfo::Kind kind) {
    for (const AdditionalLayerInfo& block : blocks)
        if (block.kind == kind) return &block;
    return nullptr;
}

// The timeline descriptor of a record's metadata under key ("mlst" frames, "tmln" the video track).
const Descriptor* metadataOf(const LayerRecord& record, const char* key) {
    const uint32_t wanted = uint32_t(key[0]) << 24 | uint32_t(key[1]) << 16 | uint32_t(key[2]) << 8 | uint32_t(key[3]);
    for (const AdditionalLayerInfo& block : record.additionalLayerInfo)
        if (block.kind == AdditionalLayerInfo::Kind::metadata)
            for (const MetadataItem& item : block.metadata.items)
                if (const auto* data = std::get_if<MetadataItem::TimelineLayerData>(&item.value); data && data->key == wanted)
                    return &data->descriptor;
    return nullptr;
}

template <class T>
const T* itemOf(const Descriptor& d, const std::string& key) {
    const DescriptorItem* item = d.item(key);
    return item ? item->as<T>() : nullptr;
}

std::pair<int64_t, int64_t> fractionOf(const Descriptor& d, const std::string& key) {
    const Descriptor* f = itemOf<Descriptor>(d, key);
    if (!f) return {-1, -1};
    const int32_t* n = itemOf<int32_t>(*f, "numerator");
    const int32_t* m = itemOf<int32_t>(*f, "denominator");
    return {n ? *n : -1, m ? *m : -1};
}
std::pair<int64_t, int64_t> fractionOf(const Value& v, std::string_view key) {
    const Value& f = member(v, key);
    return {int64_t(number(f, "numerator", -1)), int64_t(number(f, "denominator", -1))};
}

// Every byte within one of the other; the first difference named.
void expectPixelsNear(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs, const std::string& what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i)
        if (std::abs(int(ours[i]) - int(theirs[i])) > 1) {
            ADD_FAILURE() << what << ": byte " << i << " is " << int(ours[i]) << ", the library reads " << int(theirs[i]);
            return;
        }
}

void expectSameDocument(const PSDInfo& ours, const Value& theirs);

void expectSamePixels(const LayerRecord& record, const Value& pixels) {
    using Id = LayerRecord::ChannelId;
    const int64_t w = record.right - record.left, h = record.bottom - record.top;
    if (pixels.isNull()) {
        // The library makes no image of an empty rectangle.
        EXPECT_TRUE(w <= 0 || h <= 0) << w << " × " << h;
        return;
    }
    ASSERT_EQ(int64_t(number(pixels, "width")), w);
    ASSERT_EQ(int64_t(number(pixels, "height")), h);
    const Id ids[] = {Id::red, Id::green, Id::blue, Id::transparencyMask};
    std::vector<uint8_t> interleaved(size_t(w * h * 4), 0);
    std::vector<double> sums(4, 0);
    for (size_t c = 0; c < 4; ++c) {
        const std::vector<uint8_t>* plane = planeOf(record, ids[c]);
        if (!plane && ids[c] != Id::transparencyMask) {
            ADD_FAILURE() << "no plane " << c;
            return;
        }
        ASSERT_TRUE(!plane || int64_t(plane->size()) == w * h) << "plane " << c;
        for (int64_t i = 0; i < w * h; ++i) {
            const uint8_t v = plane ? (*plane)[size_t(i)] : 255;  // no transparency: opaque
            interleaved[size_t(i * 4) + c] = v;
            sums[c] += v;
        }
    }
    if (const Value& hex = member(pixels, "hex"); hex.isString()) {
        expectPixelsNear(interleaved, fromHex(hex.toString().value()), "pixels");
    } else {
        const auto& theirs = member(pixels, "sums").elements();
        ASSERT_EQ(theirs.size(), 4u);
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(sums[c], theirs[c].toDouble().value(), double(w * h)) << "channel " << c << "'s sum";
    }
}

void expectSameMask(const LayerRecord& record, const Value& mask) {
    if (mask.isNull()) {
        EXPECT_FALSE(record.mask && planeOf(record, LayerRecord::ChannelId::userSuppliedMask)) << "a mask the library lacks";
        return;
    }
    ASSERT_TRUE(record.mask) << "the library reads a mask";
    EXPECT_EQ(record.mask->top, int64_t(number(mask, "top")));
    EXPECT_EQ(record.mask->left, int64_t(number(mask, "left")));
    EXPECT_EQ(record.mask->bottom, int64_t(number(mask, "bottom")));
    EXPECT_EQ(record.mask->right, int64_t(number(mask, "right")));
    EXPECT_EQ(record.mask->defaultColor, int(number(mask, "defaultColor")));
    if (const Value& pixels = member(mask, "pixels"); !pixels.isNull()) {
        const std::vector<uint8_t>* plane = planeOf(record, LayerRecord::ChannelId::userSuppliedMask);
        ASSERT_TRUE(plane) << "no mask plane";
        expectPixelsNear(*plane, fromHex(text(pixels, "hex")), "mask");
    }
}

void expectSameText(const LayerRecord& record, const Value& theirs) {
    const auto* typed = std::get_if<PSDLayerType::Text>(&record.type.value);
    ASSERT_TRUE(typed);
    const PSDTextLayerProperties& p = typed->properties;
    EXPECT_EQ(p.text, text(theirs, "text"));
    if (const std::string font = text(theirs, "font"); !font.empty()) {
        EXPECT_EQ(p.font, font);
    }
    if (const Value& size = member(theirs, "fontSize"); size.isNumber()) {
        ASSERT_TRUE(p.fontSize);
        EXPECT_NEAR(*p.fontSize, size.toDouble().value(), 0.01);
    }
    // The type transform's scale goes to the record's placement.
    if (const Value& t = member(theirs, "transform"); t.size() == 6) {
        const auto& m = t.elements();
        EXPECT_NEAR(record.transform.scale.x, std::hypot(m[0].toDouble().value(), m[1].toDouble().value()), 1e-3);
        EXPECT_NEAR(record.transform.scale.y, std::hypot(m[2].toDouble().value(), m[3].toDouble().value()), 1e-3);
    }
    if (const std::string justification = text(theirs, "justification"); !justification.empty()) {
        const std::map<std::string, TextAlignment> alignments{
            {"left", TextAlignment::left}, {"center", TextAlignment::center}, {"right", TextAlignment::right}};
        if (const auto found = alignments.find(justification); found != alignments.end()) {
            EXPECT_EQ(p.alignment, found->second) << justification;
        }
    }
    if (const Value& fill = member(theirs, "fillColor"); fill.isObject() && fill.contains("r")) {
        ASSERT_TRUE(p.color);
        EXPECT_NEAR(p.color->r() * 255, number(fill, "r"), 1);
        EXPECT_NEAR(p.color->g() * 255, number(fill, "g"), 1);
        EXPECT_NEAR(p.color->b() * 255, number(fill, "b"), 1);
    }
}

void expectSameVectorMask(const LayerRecord& record, const Value& theirs, const PSDInfo& info) {
    const AdditionalLayerInfo* block = blockOf(record.additionalLayerInfo, AdditionalLayerInfo::Kind::vectorMask);
    if (theirs.isNull()) {
        EXPECT_FALSE(block) << "a vector mask the library lacks";
        return;
    }
    ASSERT_TRUE(block) << "the library reads a vector mask";
    const auto& paths = member(theirs, "paths").elements();
    ASSERT_EQ(block->vectorMask.subpaths.size(), paths.size());
    const double w = double(info.width), h = double(info.height);
    for (size_t s = 0; s < paths.size(); ++s) {
        const VectorMaskSetting::Subpath& ours = block->vectorMask.subpaths[s];
        EXPECT_EQ(ours.closed, !flag(paths[s], "open")) << "subpath " << s;
        const auto& knots = member(paths[s], "knots").elements();
        ASSERT_EQ(ours.knots.size(), knots.size()) << "subpath " << s;
        for (size_t k = 0; k < knots.size(); ++k) {
            const auto& points = member(knots[k], "points").elements();
            ASSERT_EQ(points.size(), 6u);
            const std::pair<float, float> ourPoints[] = {ours.knots[k].inControl, ours.knots[k].knotControl,
                                                         ours.knots[k].outControl};
            for (size_t p = 0; p < 3; ++p) {
                EXPECT_NEAR(ourPoints[p].first * w, points[2 * p].toDouble().value(), 0.01) << s << "/" << k << "/" << p;
                EXPECT_NEAR(ourPoints[p].second * h, points[2 * p + 1].toDouble().value(), 0.01) << s << "/" << k << "/" << p;
            }
        }
    }
}

// A shape's fill and stroke as the library reads its fill and stroke blocks.
void expectSameShape(const LayerRecord& record, const Value& fill, const Value& stroke) {
    const auto* vector = std::get_if<PSDLayerType::Vector>(&record.type.value);
    ASSERT_TRUE(vector);
    const PSDVectorShapeProperties& p = vector->properties;
    const auto expectColor = [](const std::optional<Fill>& ours, const Value& content) {
        const Value& color = member(content, "color");
        if (text(content, "type") != "color" || !color.contains("r")) return;
        ASSERT_TRUE(ours && ours->asColor()) << "the library reads a colour";
        EXPECT_NEAR(ours->asColor()->r() * 255, number(color, "r"), 1);
        EXPECT_NEAR(ours->asColor()->g() * 255, number(color, "g"), 1);
        EXPECT_NEAR(ours->asColor()->b() * 255, number(color, "b"), 1);
    };
    if (!fill.isNull() && (stroke.isNull() || flag(stroke, "fillEnabled"))) expectColor(p.fill, fill);
    if (stroke.isNull() || !flag(stroke, "strokeEnabled")) return;
    ASSERT_TRUE(p.strokeWidth);
    EXPECT_NEAR(*p.strokeWidth, number(member(stroke, "lineWidth"), "value"), 0.01);
    expectColor(p.strokeColor, member(stroke, "content"));
    const std::map<std::string, LineCapStyle> caps{
        {"butt", LineCapStyle::butt}, {"round", LineCapStyle::round}, {"square", LineCapStyle::square}};
    const std::map<std::string, LineJoinStyle> joins{
        {"miter", LineJoinStyle::miter}, {"round", LineJoinStyle::round}, {"bevel", LineJoinStyle::bevel}};
    if (const auto cap = caps.find(text(stroke, "lineCapType")); cap != caps.end()) {
        EXPECT_EQ(p.capStyle, cap->second);
    }
    if (const auto join = joins.find(text(stroke, "lineJoinType")); join != joins.end()) {
        EXPECT_EQ(p.joinStyle, join->second);
    }
}

void expectSameShadow(const LayerRecord& record, const Value& effects) {
    const Value& shadows = member(effects, "dropShadow");
    if (!shadows.isArray() || shadows.size() == 0) return;
    const Value& theirs = shadows.elements()[0];
    const AdditionalLayerInfo* block = blockOf(record.additionalLayerInfo, AdditionalLayerInfo::Kind::objectBasedEffect);
    ASSERT_TRUE(block) << "the library reads a drop shadow";
    const Descriptor* shadow = itemOf<Descriptor>(block->descriptor, "DrSh");
    ASSERT_TRUE(shadow);
    const bool* enabled = itemOf<bool>(*shadow, "enab");
    ASSERT_TRUE(enabled);
    EXPECT_EQ(*enabled, flag(theirs, "enabled"));
    const UnitDouble* distance = itemOf<UnitDouble>(*shadow, "Dstn");
    ASSERT_TRUE(distance);
    EXPECT_NEAR(distance->value, number(member(theirs, "distance"), "value"), 0.01);
    const UnitDouble* blur = itemOf<UnitDouble>(*shadow, "blur");
    ASSERT_TRUE(blur);
    EXPECT_NEAR(blur->value, number(member(theirs, "size"), "value"), 0.01);
    const UnitDouble* opacity = itemOf<UnitDouble>(*shadow, "Opct");
    ASSERT_TRUE(opacity);
    EXPECT_NEAR(opacity->value / 100, number(theirs, "opacity"), 0.01);
}

void expectSameFrames(const LayerRecord& record, const Value& theirs) {
    const Descriptor* mlst = metadataOf(record, "mlst");
    if (theirs.isNull()) {
        EXPECT_FALSE(mlst) << "frame states the library lacks";
        return;
    }
    ASSERT_TRUE(mlst) << "the library reads frame states";
    const auto* states = itemOf<std::vector<DescriptorItem>>(*mlst, "LaSt");
    ASSERT_TRUE(states);
    ASSERT_EQ(states->size(), theirs.size());
    for (size_t i = 0; i < states->size(); ++i) {
        const Descriptor* state = (*states)[i].as<Descriptor>();
        ASSERT_TRUE(state);
        const Value& frame = theirs.elements()[i];
        std::vector<int64_t> ourIds, theirIds;
        if (const auto* list = itemOf<std::vector<DescriptorItem>>(*state, "FrLs"))
            for (const DescriptorItem& id : *list)
                if (const int32_t* n = id.as<int32_t>()) ourIds.push_back(*n);
        for (const Value& id : member(frame, "frames").elements()) theirIds.push_back(id.toInt().value());
        EXPECT_EQ(ourIds, theirIds) << "state " << i;
        const bool* enabled = itemOf<bool>(*state, "enab");
        if (const Value& enable = member(frame, "enable"); enable.isBool()) {
            ASSERT_TRUE(enabled) << "state " << i;
            EXPECT_EQ(*enabled, enable.toBool().value()) << "state " << i;
        }
    }
}

void expectSameTimeline(const LayerRecord& record, const Value& theirs) {
    const Descriptor* tmln = metadataOf(record, "tmln");
    if (theirs.isNull()) {
        EXPECT_FALSE(tmln) << "a timeline the library lacks";
        return;
    }
    ASSERT_TRUE(tmln) << "the library reads a timeline";
    const Descriptor* scope = itemOf<Descriptor>(*tmln, "timeScope");
    ASSERT_TRUE(scope);
    EXPECT_EQ(fractionOf(*scope, "Strt"), fractionOf(theirs, "start"));
    EXPECT_EQ(fractionOf(*scope, "duration"), fractionOf(theirs, "duration"));
    EXPECT_EQ(fractionOf(*scope, "inTime"), fractionOf(theirs, "inTime"));
    EXPECT_EQ(fractionOf(*scope, "outTime"), fractionOf(theirs, "outTime"));
    const auto* tracks = itemOf<std::vector<DescriptorItem>>(*tmln, "trackList");
    EXPECT_EQ(tracks ? tracks->size() : 0u, member(theirs, "tracks").size());
}

void expectSameTree(const std::vector<OurNode>& ours, const Value& theirs, const PSDInfo& info) {
    std::string names;
    for (const OurNode& node : ours) names += "\"" + node.record->name + "\" ";
    ASSERT_EQ(ours.size(), theirs.size()) << "ours: " << names;
    for (size_t i = 0; i < ours.size(); ++i) {
        const LayerRecord& record = *ours[i].record;
        const Value& layer = theirs.elements()[i];
        SCOPED_TRACE("layer \"" + record.name + "\"");
        EXPECT_EQ(record.name, text(layer, "name"));
        EXPECT_EQ(kindOf(record), text(layer, "kind"));
        // The library gives a group the blend key of its section divider; ours keeps the record's
        // key as the group's mode and the divider's in its block (a group the library writes with
        // the default pass-through mode has "norm" in its record and "pass" in its divider). The
        // import's rule stands, so a group is compared by its divider's key.
        PSDBlendMode blend = record.blendMode;
        if (const AdditionalLayerInfo* divider = blockOf(record.additionalLayerInfo, AdditionalLayerInfo::Kind::sectionDivider);
            divider && record.type.is<PSDLayerType::Folder>())
            blend = divider->sectionDivider.blendMode;
        EXPECT_EQ(blendName(blend), text(layer, "blendMode"));
        EXPECT_NEAR(record.opacity, number(layer, "opacity", 1), 0.5 / 255);
        EXPECT_EQ(!record.visible, flag(layer, "hidden"));
        EXPECT_EQ(record.clipping, flag(layer, "clipping"));
        EXPECT_EQ(record.top, int64_t(number(layer, "top")));
        EXPECT_EQ(record.left, int64_t(number(layer, "left")));
        EXPECT_EQ(record.bottom, int64_t(number(layer, "bottom")));
        EXPECT_EQ(record.right, int64_t(number(layer, "right")));
        if (const Value& fill = member(layer, "fillOpacity"); fill.isNumber()) {
            EXPECT_NEAR(record.fillOpacity, fill.toDouble().value(), 0.5 / 255);
        }
        expectSameMask(record, member(layer, "mask"));
        expectSameVectorMask(record, member(layer, "vectorMask"), info);
        if (text(layer, "kind") == "shape") expectSameShape(record, member(layer, "vectorFill"), member(layer, "vectorStroke"));
        expectSameFrames(record, member(layer, "animationFrames"));
        expectSameTimeline(record, member(layer, "timeline"));
        if (const Value& effects = member(layer, "effects"); !effects.isNull()) expectSameShadow(record, effects);
        if (const Value& t = member(layer, "text"); !t.isNull() && record.type.is<PSDLayerType::Text>())
            expectSameText(record, t);
        if (const Value& placed = member(layer, "placedLayer"); !placed.isNull()) {
            if (const auto* p = std::get_if<PSDLayerType::Placed>(&record.type.value)) {
                EXPECT_EQ(p->properties.id, text(placed, "id"));
                const auto& transform = member(placed, "transform").elements();
                ASSERT_EQ(transform.size(), 8u);
                for (size_t c = 0; c < 4; ++c) {
                    EXPECT_NEAR(p->properties.corners[c].first, transform[2 * c].toDouble().value(), 0.01) << c;
                    EXPECT_NEAR(p->properties.corners[c].second, transform[2 * c + 1].toDouble().value(), 0.01) << c;
                }
            }
        }
        if (record.type.is<PSDLayerType::Folder>()) {
            EXPECT_EQ(std::get<PSDLayerType::Folder>(record.type.value).open, flag(layer, "opened"));
            expectSameTree(ours[i].children, member(layer, "children"), info);
        } else {
            expectSamePixels(record, member(layer, "pixels"));
        }
    }
}

void expectSameLinkedFiles(const PSDInfo& ours, const Value& theirs) {
    std::vector<const LinkedLayer*> files;
    for (const AdditionalLayerInfo& block : ours.additionalLayerInfo)
        if (block.kind == AdditionalLayerInfo::Kind::linkedLayer)
            for (const LinkedLayer& file : block.linkedLayers) files.push_back(&file);
    ASSERT_EQ(files.size(), theirs.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const LinkedLayer& file = *files[i];
        const Value& entry = theirs.elements()[i];
        SCOPED_TRACE("linked file \"" + file.originalFilename + "\"");
        EXPECT_EQ(file.uniqueId, text(entry, "id"));
        EXPECT_EQ(file.originalFilename, text(entry, "name"));
        std::string type = file.fileType;
        while (!type.empty() && (type.back() == ' ' || type.back() == '\0')) type.pop_back();
        EXPECT_EQ(type, text(entry, "type"));
        if (const Value& document = member(entry, "document"); !document.isNull()) {
            ASSERT_TRUE(file.nestedPSD) << "ours reads no embedded document";
            expectSameDocument(*file.nestedPSD, document);
        } else {
            ASSERT_TRUE(file.rawFileBytes);
            EXPECT_EQ(double(file.rawFileBytes->size()), number(entry, "size"));
        }
    }
}

void expectSameDocument(const PSDInfo& ours, const Value& theirs) {
    EXPECT_EQ(ours.width, int64_t(number(theirs, "width")));
    EXPECT_EQ(ours.height, int64_t(number(theirs, "height")));
    EXPECT_EQ(ours.bitsPerChannel, int64_t(number(theirs, "bitsPerChannel")));
    expectSameTree(treeOf(ours), member(theirs, "children"), ours);
    if (const Value& linked = member(theirs, "linkedFiles"); !linked.isNull()) expectSameLinkedFiles(ours, linked);

    const Value& animations = member(theirs, "animations");
    ASSERT_EQ(bool(ours.frameByFrameAnimationData), !animations.isNull());
    if (ours.frameByFrameAnimationData) {
        const auto* frames = itemOf<std::vector<DescriptorItem>>(*ours.frameByFrameAnimationData, "FrIn");
        ASSERT_TRUE(frames);
        const auto& theirFrames = member(animations, "frames").elements();
        ASSERT_EQ(frames->size(), theirFrames.size());
        for (size_t i = 0; i < frames->size(); ++i) {
            const Descriptor* frame = (*frames)[i].as<Descriptor>();
            ASSERT_TRUE(frame);
            const int32_t* id = itemOf<int32_t>(*frame, "FrID");
            ASSERT_TRUE(id);
            EXPECT_EQ(*id, number(theirFrames[i], "id")) << "frame " << i;
            const int32_t* delay = itemOf<int32_t>(*frame, "FrDl");
            EXPECT_NEAR(delay ? *delay / 100.0 : 0.0, number(theirFrames[i], "delay"), 1e-6) << "frame " << i;
        }
    }
    const Value& timeline = member(theirs, "timelineInformation");
    ASSERT_EQ(bool(ours.timelineInfo), !timeline.isNull());
    if (ours.timelineInfo) {
        const double* rate = itemOf<double>(*ours.timelineInfo, "frameRate");
        ASSERT_TRUE(rate);
        EXPECT_DOUBLE_EQ(*rate, number(timeline, "frameRate"));
        EXPECT_EQ(fractionOf(*ours.timelineInfo, "duration"), fractionOf(timeline, "duration"));
    }
}

// ---- the node side

// Runs of the library's scripts on files in a temporary folder.
class AgPsdFiles {
public:
    AgPsdFiles() : missing(test::missingNodePackage(folder(), "ag-psd")) {}
    static std::filesystem::path folder() { return test::testToolFolder("psd"); }

    // Writes every job ({"out", "psb", "compress", "psd"}) in one run; false with a failure when it fails.
    bool write(const Value& jobs) {
        Value argument = Value::object();
        argument.set("jobs", jobs);
        const test::NodeRun run = test::runNodeScript(folder() / "write.js", argument);
        if (!run.output) ADD_FAILURE() << "write.js failed: " << run.log.substr(0, 2000);
        return bool(run.output);
    }
    // The library's dump of every file, in order, read in one run.
    std::vector<Value> read(const std::vector<std::filesystem::path>& paths, int64_t rawPixelsUpTo = 4096) {
        Value files = Value::array();
        for (const auto& path : paths) files.push(Value(path.string()));
        Value argument = Value::object();
        argument.set("files", files);
        argument.set("rawPixelsUpTo", Value(rawPixelsUpTo));
        const test::NodeRun run = test::runNodeScript(folder() / "read.js", argument);
        if (!run.output) {
            ADD_FAILURE() << "read.js failed: " << run.log.substr(0, 2000);
            return {};
        }
        std::vector<Value> docs;
        for (const Value& file : member(*run.output, "files").elements()) {
            if (file.contains("error")) ADD_FAILURE() << text(file, "path") << ": the library refuses it: " << text(file, "error");
            docs.push_back(member(file, "doc"));
        }
        return docs;
    }

    Value job(const std::string& name, const std::string& psdJson, bool psb = false, bool compress = false) {
        Value j = Value::object();
        j.set("out", Value((temp.path() / name).string()));
        j.set("psb", Value(psb));
        j.set("compress", Value(compress));
        auto parsed = json::parse(psdJson);
        EXPECT_TRUE(parsed.ok()) << psdJson;
        j.set("psd", parsed.ok() ? *parsed : Value());
        return j;
    }

    std::string missing;
    testing::TempDirectory temp;
};

class PSDAgPsd : public ::testing::Test, public AgPsdFiles {};

// Groups open and closed, blend modes, opacity, hidden layers, masks with either default colour
// (one disabled), layers past the canvas, a vector shape with fill and stroke, a drop shadow
// and a text layer.
constexpr const char* TREE = R"json({"width": 40, "height": 30, "children": [
  {"name": "Paper", "pixels": {"width": 40, "height": 30, "seed": 1}},
  {"name": "Figure", "opened": true, "blendMode": "screen", "opacity": 0.6, "children": [
    {"name": "Ink", "left": 3, "top": 4, "blendMode": "multiply", "opacity": 0.8,
     "pixels": {"width": 7, "height": 5, "seed": 2, "alpha": "noise"}},
    {"name": "Closed", "opened": false, "hidden": true, "children": [
      {"name": "Deep", "left": -2, "top": 20, "blendMode": "overlay", "pixels": {"width": 6, "height": 12, "seed": 3}}]}]},
  {"name": "Masked", "left": 10, "top": 5, "blendMode": "color dodge", "pixels": {"width": 12, "height": 10, "seed": 4},
   "mask": {"left": 12, "top": 7, "defaultColor": 255, "pixels": {"width": 6, "height": 4, "seed": 5}}},
  {"name": "Masked black", "left": 1, "top": 1, "clipping": true, "pixels": {"width": 9, "height": 9, "seed": 6},
   "mask": {"left": 0, "top": 0, "defaultColor": 0, "disabled": true, "pixels": {"width": 5, "height": 5, "seed": 7}}},
  {"name": "Shape", "vectorMask": {"paths": [{"open": false, "fillRule": "non-zero", "knots": [
     {"linked": true, "points": [2, 2, 4, 2, 6, 2]}, {"linked": true, "points": [20, 2, 20, 2, 20, 2]},
     {"linked": false, "points": [20, 12, 20, 16, 12, 16]}]}]},
   "vectorFill": {"type": "color", "color": {"r": 255, "g": 64, "b": 0}},
   "vectorStroke": {"strokeEnabled": true, "fillEnabled": true, "lineWidth": {"units": "Pixels", "value": 2},
     "lineCapType": "round", "lineJoinType": "bevel", "lineAlignment": "center",
     "content": {"type": "color", "color": {"r": 0, "g": 0, "b": 255}}}},
  {"name": "Shadowed", "left": 25, "top": 15, "pixels": {"width": 8, "height": 8, "seed": 8, "alpha": "noise"},
   "effects": {"dropShadow": [{"enabled": true, "color": {"r": 10, "g": 20, "b": 30}, "opacity": 0.5, "angle": 120,
     "distance": {"units": "Pixels", "value": 5}, "size": {"units": "Pixels", "value": 3}, "blendMode": "multiply",
     "useGlobalLight": false}]}},
  {"name": "Title", "text": {"text": "Hello there", "transform": [1, 0, 0, 1, 4, 20],
   "style": {"font": {"name": "DejaVuSans"}, "fontSize": 12, "fillColor": {"r": 0, "g": 0, "b": 255}}}},
  {"name": "Lines", "fillOpacity": 0.5, "text": {"text": "Two\nlines \u5c0f\u0129 (x)", "transform": [2, 0, 0, 2, 20, 8],
   "style": {"font": {"name": "DejaVuSans"}, "fontSize": 6, "fillColor": {"r": 200, "g": 10, "b": 0}},
   "paragraphStyle": {"justification": "center"}}}
]})json";

// A placed PNG and a placed document, both embedded.
constexpr const char* LINKED = R"({"width": 32, "height": 24,
 "linkedFiles": [
   {"id": "20953ddb-9391-11ec-b4f1-c15674f50bc4", "name": "dot.png", "type": "png", "data": {"png": {"width": 4, "height": 3, "seed": 11}}},
   {"id": "30953ddb-9391-11ec-b4f1-c15674f50bc5", "name": "inner.psd", "type": "8BPS",
    "data": {"psd": {"psd": {"width": 8, "height": 6, "children": [
      {"name": "Inner back", "pixels": {"width": 8, "height": 6, "seed": 12}},
      {"name": "Inner group", "opened": true, "children": [{"name": "Inner dot", "left": 2, "top": 1, "pixels": {"width": 3, "height": 2, "seed": 13}}]}]}}}}],
 "children": [
   {"name": "Dot", "left": 2, "top": 3, "pixels": {"width": 4, "height": 3, "seed": 11},
    "placedLayer": {"id": "20953ddb-9391-11ec-b4f1-c15674f50bc4", "type": "raster", "width": 4, "height": 3,
      "transform": [2, 3, 6, 3, 6, 6, 2, 6]}},
   {"name": "Inner", "left": 10, "top": 8, "pixels": {"width": 16, "height": 12, "seed": 14},
    "placedLayer": {"id": "30953ddb-9391-11ec-b4f1-c15674f50bc5", "type": "raster", "width": 8, "height": 6,
      "transform": [10, 8, 26, 8, 26, 20, 10, 20]}}
]})";

// Three frames of frame animation, delays 0.1 s, 0.25 s and none, shown by two layers.
constexpr const char* FRAMES = R"({"width": 16, "height": 16,
 "imageResources": {"animations": {
   "frames": [{"id": 11, "delay": 0.1}, {"id": 12, "delay": 0.25}, {"id": 13, "delay": 0}],
   "animations": [{"id": 1, "frames": [11, 12, 13], "repeats": 0, "activeFrame": 0}]}},
 "children": [
   {"name": "One", "id": 1, "pixels": {"width": 16, "height": 16, "seed": 21},
    "animationFrames": [{"frames": [11], "enable": true}, {"frames": [12, 13], "enable": false}]},
   {"name": "Two", "id": 2, "left": 4, "top": 4, "pixels": {"width": 6, "height": 6, "seed": 22},
    "animationFrames": [{"frames": [11], "enable": false}, {"frames": [12, 13], "enable": true}]}
]})";

// A video timeline at 24 fps, two seconds long; a layer shown for the first second with
// opacity keys, one for the second.
constexpr const char* TIMELINE = R"({"width": 16, "height": 16,
 "imageResources": {"timelineInformation": {"enabled": true, "frameStep": {"numerator": 1, "denominator": 24},
   "frameRate": 24, "time": {"numerator": 0, "denominator": 1}, "duration": {"numerator": 2, "denominator": 1},
   "workInTime": {"numerator": 0, "denominator": 1}, "workOutTime": {"numerator": 2, "denominator": 1},
   "repeats": 1, "hasMotion": true, "globalTracks": [], "audioClipGroups": []}},
 "children": [
   {"name": "First", "id": 1, "pixels": {"width": 16, "height": 16, "seed": 31},
    "timeline": {"start": {"numerator": 0, "denominator": 1}, "duration": {"numerator": 1, "denominator": 1},
      "inTime": {"numerator": 0, "denominator": 1}, "outTime": {"numerator": 1, "denominator": 1},
      "autoScope": true, "audioLevel": 0, "tracks": [{"type": "opacity", "enabled": true, "keys": [
        {"interpolation": "linear", "time": {"numerator": 0, "denominator": 1}, "type": "opacity", "value": 1},
        {"interpolation": "linear", "time": {"numerator": 1, "denominator": 2}, "type": "opacity", "value": 0.5}]}]}},
   {"name": "Second", "id": 2, "left": 2, "top": 2, "pixels": {"width": 5, "height": 5, "seed": 32},
    "timeline": {"start": {"numerator": 0, "denominator": 1}, "duration": {"numerator": 1, "denominator": 1},
      "inTime": {"numerator": 1, "denominator": 1}, "outTime": {"numerator": 2, "denominator": 1},
      "autoScope": true, "audioLevel": 0}}
]})";

TEST_F(PSDAgPsd, ItsDocumentsReadAsTheSameTree) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    Value jobs = Value::array();
    const std::vector<std::pair<std::string, Value>> cases{
        {"tree.psd", job("tree.psd", TREE)},
        {"tree.psb", job("tree.psb", TREE, true)},
        {"tree-zip.psd", job("tree-zip.psd", TREE, false, true)},
        {"linked.psd", job("linked.psd", LINKED)},
        {"frames.psd", job("frames.psd", FRAMES)},
        {"timeline.psb", job("timeline.psb", TIMELINE, true, true)},
    };
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, j] : cases) {
        jobs.push(j);
        paths.push_back(temp.path() / name);
    }
    ASSERT_TRUE(write(jobs));
    const std::vector<Value> theirs = read(paths);
    ASSERT_EQ(theirs.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].filename().string());
        const auto ours = readOurs(paths[i]);
        ASSERT_TRUE(ours->info) << "ours refuses it";
        expectSameDocument(*ours->info, theirs[i]);
    }
    // What the library wrote is what was asked for, so neither reader agrees with the other by
    // missing the same thing.
    const Value& tree = member(theirs[0], "children");
    ASSERT_EQ(tree.size(), 8u);
    EXPECT_EQ(member(tree.elements()[1], "children").size(), 2u);
    EXPECT_EQ(text(tree.elements()[4], "kind"), "shape");
    EXPECT_EQ(text(tree.elements()[6], "kind"), "text");
    EXPECT_EQ(member(theirs[3], "linkedFiles").size(), 2u);
    EXPECT_EQ(member(member(theirs[4], "animations"), "frames").size(), 3u);
}

// ---- seeded random trees

// A random tree of up to three levels: layers of random rectangles (some past the canvas, some
// empty), blend, opacity, visibility, alpha and masks.
Value randomChildren(std::mt19937& random, int depth, int& seed) {
    static const char* blends[] = {"normal", "multiply", "screen", "overlay", "darken", "lighten", "difference",
                                   "hue", "luminosity", "linear dodge", "soft light", "pin light"};
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    Value children = Value::array();
    const int count = 1 + pick(4);
    for (int i = 0; i < count; ++i) {
        Value layer = Value::object();
        layer.set("name", Value("L" + std::to_string(++seed)));
        layer.set("blendMode", Value(blends[pick(12)]));
        layer.set("opacity", Value(double(pick(256)) / 255));
        layer.set("hidden", Value(pick(4) == 0));
        if (depth < 3 && pick(4) == 0) {
            layer.set("opened", Value(pick(2) == 0));
            layer.set("children", randomChildren(random, depth + 1, seed));
        } else {
            layer.set("left", Value(pick(40) - 8));
            layer.set("top", Value(pick(30) - 8));
            Value pixels = Value::object();
            pixels.set("width", Value(1 + pick(20)));
            pixels.set("height", Value(1 + pick(20)));
            pixels.set("seed", Value(seed));
            if (pick(2) == 0) pixels.set("alpha", Value("noise"));
            layer.set("pixels", pixels);
            if (pick(3) == 0) {
                Value mask = Value::object();
                mask.set("left", Value(pick(30)));
                mask.set("top", Value(pick(20)));
                mask.set("defaultColor", Value(pick(2) == 0 ? 0 : 255));
                Value maskPixels = Value::object();
                maskPixels.set("width", Value(1 + pick(12)));
                maskPixels.set("height", Value(1 + pick(12)));
                maskPixels.set("seed", Value(seed + 1000));
                mask.set("pixels", maskPixels);
                layer.set("mask", mask);
            }
        }
        children.push(layer);
    }
    return children;
}

TEST_F(PSDAgPsd, RandomTreesReadTheSame) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    const std::vector<uint32_t> seeds{1, 2, 3, 4, 5, 6};
    Value jobs = Value::array();
    std::vector<std::filesystem::path> paths;
    for (const uint32_t s : seeds) {
        std::mt19937 random(s);
        int counter = 0;
        Value doc = Value::object();
        doc.set("width", Value(32));
        doc.set("height", Value(24));
        doc.set("children", randomChildren(random, 0, counter));
        const std::string name = "random-" + std::to_string(s) + (s % 3 == 0 ? ".psb" : ".psd");
        Value j = job(name, "{}", s % 3 == 0, s % 2 == 0);
        j.set("psd", doc);
        jobs.push(j);
        paths.push_back(temp.path() / name);
    }
    ASSERT_TRUE(write(jobs));
    const std::vector<Value> theirs = read(paths);
    ASSERT_EQ(theirs.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE("seed " + std::to_string(seeds[i]));
        const auto ours = readOurs(paths[i]);
        ASSERT_TRUE(ours->info) << "ours refuses it";
        expectSameDocument(*ours->info, theirs[i]);
    }
}

// ---- our exports read by the library

class PSDAgPsdExport : public exporttest::ExportFixture, public AgPsdFiles {
protected:

    // The first scene: a group holding the squares of "Ink" (vector layers), a drawing of a path
    // layer and a text layer, and a symbol of the second scene, whose square changes at frame 2.
    void buildClips() {
        AnimationClip& clip = *scene(0);
        auto ink = addInk(clip, "Ink", {{1, 1}, {2, 3}});
        auto group = std::make_shared<GroupLayer>(GUID());
        group->name = "Figure";
        group->opacity = 0.5f;
        group->children = {ink->id()};
        ink->parentGroupId = group->id();
        std::erase(clip.data.animationLayerOrder, ink->id());
        clip.layers.add(group);
        clip.data.animationLayerOrder.push_back(group->id());
        clip.markLayerAsAdded(group->id());

        // One layer a drawing: a video timeline flattens drawings of several layers.
        auto path = std::make_shared<PathLayer>(GUID());
        path->name = "Line";
        path->path.subpaths.push_back({{{{30, 30}, {}, {}}, {{50, 34}, {}, {}}, {{40, 44}, {}, {}}}, true});
        path->fill = Fill::color(RGBAColor{0, 0.5f, 0, 1});
        addDrawingOf(clip, "Lines", path);
        auto label = std::make_shared<TextLayer>(GUID());
        label->name = "Label";
        label->text = LABEL;
        label->fontName = "DejaVuSans";
        label->fontSize = 10;
        label->color = RGBAColor{0, 0, 1, 1};
        label->transform.position = {4, 40};
        addDrawingOf(clip, "Words", label);

        auto inner = addScene("Inner");
        addInk(*inner, "Dot", {{1, 1}, {2, 3}}, RGBAColor{0, 1, 0, 1}, 8);
        auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()}, GUID());
        symbol->name = "Symbol";
        addDrawingOf(clip, "Props", symbol);
    }

    // An animation layer on top of the clip with one drawing over frames 1 to 3 holding the layer.
    void addDrawingOf(AnimationClip& clip, const std::string& name, const std::shared_ptr<BaseLayer>& content) {
        auto layer = std::make_shared<StandardAnimationLayer>(GUID());
        layer->name = name;
        clip.layers.add(layer);
        clip.data.animationLayerOrder.push_back(layer->id());
        clip.markLayerAsAdded(layer->id());
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), 1, 3);
        drawing->add(*content);
        clip.layers.add(content);
        clip.markLayerAsAdded(content->id());
        clip.drawings.add(drawing);
        layer->drawings.push_back(drawing->id());
        clip.markDrawingAsAdded(drawing->id());
    }

    std::filesystem::path exported(const std::string& name, PSDExportMode mode, int64_t length = 3) {
        PSDExportSettings s;
        s.name = name;
        s.firstFrame = 1;
        s.lastFrame = length;
        s.frameForStaticExport = std::min<int64_t>(2, length);
        s.psdExportOptions.mode = mode;
        const ExportResult result = run(PSDExporter(s), context(clipsContext({length})));
        if (!result.isSuccess()) {
            ADD_FAILURE() << name << ": the export failed";
            return {};
        }
        return *result.url();
    }

    static constexpr const char* LABEL = "\xE5\xB0\x8F\xC4\xA9\xE2\x80\xA6 (x)";
};

// Every layer of the library's tree, depth first.
void flatten(const Value& children, std::vector<const Value*>& out) {
    for (const Value& layer : children.elements()) {
        out.push_back(&layer);
        flatten(member(layer, "children"), out);
    }
}

TEST_F(PSDAgPsdExport, EveryModeReadsAsOurTree) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    buildClips();
    const std::vector<std::pair<std::string, PSDExportMode>> modes{
        {"Single", PSDExportMode::singleFrame},
        {"Frames", PSDExportMode::frameTimeline},
        {"Video", PSDExportMode::videoTimeline},
    };
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, mode] : modes) {
        paths.push_back(exported(name, mode));
        ASSERT_FALSE(paths.back().empty());
    }
    Value files = Value::array();
    for (const auto& path : paths) files.push(Value(path.string()));
    Value argument = Value::object();
    argument.set("files", files);
    const test::NodeRun run = test::runNodeScript(test::testToolFolder("psd") / "read.js", argument);
    ASSERT_TRUE(run.output) << run.log.substr(0, 2000);
    const auto& results = member(*run.output, "files").elements();
    ASSERT_EQ(results.size(), paths.size());

    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(modes[i].first);
        ASSERT_FALSE(results[i].contains("error")) << text(results[i], "error");
        const Value& theirs = member(results[i], "doc");
        const auto ours = readOurs(paths[i]);
        ASSERT_TRUE(ours->info);
        expectSameDocument(*ours->info, theirs);

        std::vector<const Value*> layers;
        flatten(member(theirs, "children"), layers);
        int texts = 0, shapes = 0, groups = 0;
        for (const Value* layer : layers) {
            const std::string kind = text(*layer, "kind");
            if (kind == "text") {
                ++texts;
                EXPECT_EQ(text(member(*layer, "text"), "text"), LABEL);
            }
            shapes += kind == "shape";
            groups += kind == "group";
            if (kind == "shape") {
                EXPECT_GT(member(member(*layer, "vectorMask"), "paths").size(), 0u);
            }
        }
        EXPECT_GE(texts, 1);
        EXPECT_GE(shapes, 2);  // the squares and the path
        EXPECT_GE(groups, 1);
        // The symbol's clip at each clip state a record shows, as an embedded document: frame 2
        // alone, each of the frames 1 to 3, or the first frame of the drawing's timed record.
        const Value& linked = member(theirs, "linkedFiles");
        EXPECT_EQ(linked.size(), modes[i].second == PSDExportMode::frameTimeline ? 3u : 1u);
        for (const Value& file : linked.elements()) {
            EXPECT_EQ(text(file, "name"), "Inner.psd");
            const Value& inner = member(member(file, "document"), "children");
            ASSERT_EQ(inner.size(), 2u);
            EXPECT_EQ(text(inner.elements()[0], "name"), "Background");
            EXPECT_EQ(text(inner.elements()[1], "name"), "Dot");
        }
        size_t placed = 0;
        for (const Value* layer : layers) placed += text(*layer, "kind") == "placed";
        EXPECT_GE(placed, 1u);
    }
    EXPECT_EQ(member(member(member(results[1], "doc"), "animations"), "frames").size(), 3u);
    EXPECT_FALSE(member(member(results[2], "doc"), "timelineInformation").isNull());
    // The nested runs of the linked documents keep the progress within its range.
    expectProgressWithinUnitRange();
}

// The names of a group's or a drawing's layers, bottom first.
std::vector<std::string> namesOf(const AnimationClip& clip, const std::vector<GUID>& ids) {
    std::vector<std::string> out;
    for (const GUID& id : ids)
        if (const auto layer = clip.getLayer(id)) out.push_back(layer->name);
    return out;
}

// Every layer of the library's tree becomes a layer of its kind in the imported clip, groups
// holding their children in order, with its blend mode and visibility.
void expectImportedTree(const AnimationClip& clip, const Value& children, const std::vector<GUID>& ids) {
    std::vector<std::string> theirNames;
    for (const Value& layer : children.elements()) theirNames.push_back(text(layer, "name"));
    ASSERT_EQ(namesOf(clip, ids), theirNames);
    for (size_t i = 0; i < ids.size(); ++i) {
        const Value& theirs = children.elements()[i];
        const std::shared_ptr<BaseLayer> layer = clip.getLayer(ids[i]);
        SCOPED_TRACE("layer \"" + layer->name + "\"");
        EXPECT_EQ(layer->visible, !flag(theirs, "hidden"));
        const std::string kind = text(theirs, "kind");
        if (kind == "group") {
            const auto* group = layerAs<GroupLayer>(layer.get());
            ASSERT_TRUE(group);
            expectImportedTree(clip, member(theirs, "children"), group->children);
        } else if (kind == "layer") {
            EXPECT_TRUE(layerAs<PixelLayer>(layer.get()));
        } else if (kind == "text") {
            const auto* typed = layerAs<TextLayer>(layer.get());
            ASSERT_TRUE(typed);
            EXPECT_EQ(typed->text, text(member(theirs, "text"), "text"));
        } else if (kind == "shape") {
            EXPECT_TRUE(layerAs<PathLayer>(layer.get()));
        } else if (kind == "placed") {
            EXPECT_TRUE(layerAs<SymbolLayer>(layer.get()));
        }
    }
}

TEST_F(PSDAgPsdExport, ItsDocumentsImportAsTheirTree) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    Value jobs = Value::array();
    jobs.push(job("tree.psd", TREE));
    jobs.push(job("linked.psd", LINKED));
    ASSERT_TRUE(write(jobs));
    const std::vector<std::filesystem::path> paths{temp.path() / "tree.psd", temp.path() / "linked.psd"};
    const std::vector<Value> theirs = read(paths, 0);
    ASSERT_EQ(theirs.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].filename().string());
        const auto ours = readOurs(paths[i]);
        ASSERT_TRUE(ours->info);
        PSDImportContext importContext;
        const PSDImportResult result =
            importIntoProject(*ours->info, nullptr, project, *engine, nullptr, {}, importContext, false);
        const auto* success = std::get_if<PSDImportResultSuccess>(&result);
        ASSERT_TRUE(success && success->newClipId);
        const auto clip = engine->animationClips()->get(AnimationClipHandle{*success->newClipId}, project->id());
        ASSERT_TRUE(clip);
        ASSERT_TRUE(success->lastDrawingId);
        const auto drawing = clip->getDrawing(*success->lastDrawingId);
        ASSERT_TRUE(drawing);
        expectImportedTree(*clip, member(theirs[i], "children"), drawing->layers);
    }
}

// The demo project's first scene in the three document modes (its first frames for the frame
// timeline), read by the library as by ours.
TEST_F(PSDAgPsdExport, TheDemoReadsAsOurTree) {
    if (!missing.empty()) PEMLARK_MISSING() << missing;
    engine->copyDefaultResourcesToDisk();
    ProjectManager::copyDefaultProjectsToDisk();
    library().loadProjects();
    std::shared_ptr<Project> demo = library().getProject(ProjectManager::demoProjectId);
    ASSERT_TRUE(demo) << "the demo project is not installed";
    library().openProject(demo, services());
    project = demo;
    const int64_t length = psdClipLength(*scene(0), engine->resourceManager().get());
    ASSERT_GE(length, 1);
    const std::vector<std::pair<std::string, PSDExportMode>> modes{
        {"Demo single", PSDExportMode::singleFrame},
        {"Demo frames", PSDExportMode::frameTimeline},
        {"Demo video", PSDExportMode::videoTimeline},
    };
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, mode] : modes) {
        paths.push_back(exported(name, mode, mode == PSDExportMode::frameTimeline ? std::min<int64_t>(length, 4) : length));
        ASSERT_FALSE(paths.back().empty());
    }
    Value files = Value::array();
    for (const auto& path : paths) files.push(Value(path.string()));
    Value argument = Value::object();
    argument.set("files", files);
    argument.set("rawPixelsUpTo", Value(0));
    const test::NodeRun run = test::runNodeScript(test::testToolFolder("psd") / "read.js", argument);
    ASSERT_TRUE(run.output) << run.log.substr(0, 2000);
    const auto& results = member(*run.output, "files").elements();
    ASSERT_EQ(results.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(modes[i].first);
        ASSERT_FALSE(results[i].contains("error")) << text(results[i], "error");
        const Value& theirs = member(results[i], "doc");
        EXPECT_GT(member(theirs, "children").size(), 0u);
        const auto ours = readOurs(paths[i]);
        ASSERT_TRUE(ours->info);
        expectSameDocument(*ours->info, theirs);
    }
}

// Cancelled at points spread over a run by its progress, the nested runs of the linked documents
// among them: the run ends cancelled with nothing under its name or a temporary one, or completes.
TEST_F(PSDAgPsdExport, CancelsThroughTheLinkedDocumentsLeaveNoFile) {
    buildClips();
    PSDExportSettings s;
    s.name = "Cancelled";
    s.firstFrame = 1;
    s.lastFrame = 3;
    s.psdExportOptions.mode = PSDExportMode::frameTimeline;
    const PSDExporter exporter(s);
    ASSERT_TRUE(run(exporter, context(clipsContext({3}))).isSuccess());
    std::filesystem::remove(exportsDirectory() / "Cancelled.psd");
    const int64_t total = int64_t(published->size());
    ASSERT_GT(total, 12);
    int cancelled = 0;
    for (int64_t at = 0; at < total; at += total / 12) {
        SCOPED_TRACE(::testing::Message() << "cancelled at progress step " << at << " of " << total);
        progress = std::make_shared<Progress>();
        published->clear();
        const std::shared_ptr<Progress> cancelling = progress;
        publishing = progress->subscribeGlobalValue([values = published, at, cancelling](const float& v) {
            values->push_back(v);
            if (int64_t(values->size()) == at + 1) cancelling->cancel();
        });
        const ExportResult result = run(exporter, context(clipsContext({3})));
        expectProgressWithinUnitRange();
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(exportsDirectory()))
            left.push_back(entry.path().filename().string());
        if (result.isSuccess()) {
            EXPECT_EQ(left, std::vector<std::string>{"Cancelled.psd"});
            std::filesystem::remove(exportsDirectory() / "Cancelled.psd");
            continue;
        }
        ++cancelled;
        ASSERT_TRUE(result.error());
        EXPECT_EQ(*result.error(), ExportError::exportCancelled);
        EXPECT_EQ(left, std::vector<std::string>{});
    }
    EXPECT_GE(cancelled, 8);
}

// Symbols of each other: the first scene's document embeds the second's, whose symbol of the first
// (already being written) stays a rendered record without a linked file.
TEST_F(PSDAgPsdExport, ASymbolOfAClipBeingWrittenGetsNoLinkedFile) {
    AnimationClip& outer = *scene(0);
    auto inner = addScene("Inner");
    addInk(*inner, "Dot", {{1, 3}}, RGBAColor{0, 1, 0, 1}, 8);
    addDrawingOf(outer, "Props", std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()}, GUID()));
    addDrawingOf(*inner, "Back", std::make_shared<SymbolLayer>(AnimationClipHandle{outer.id()}, GUID()));
    const std::filesystem::path url = exported("Cycle", PSDExportMode::singleFrame);
    ASSERT_FALSE(url.empty());
    const auto ours = readOurs(url);
    ASSERT_TRUE(ours->info);
    const auto linkedOf = [](const PSDInfo& info) {
        std::vector<const LinkedLayer*> files;
        for (const AdditionalLayerInfo& block : info.additionalLayerInfo)
            if (block.kind == AdditionalLayerInfo::Kind::linkedLayer)
                for (const LinkedLayer& file : block.linkedLayers) files.push_back(&file);
        return files;
    };
    const auto files = linkedOf(*ours->info);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files[0]->nestedPSD);
    const PSDInfo& nested = *files[0]->nestedPSD;
    EXPECT_EQ(files[0]->originalFilename, "Inner.psd");
    EXPECT_EQ(files[0]->fileType, "8BPB");
    // A single frame of its clip without a real merged image.
    EXPECT_FALSE(nested.hasMergedImageData);
    EXPECT_FALSE(nested.frameByFrameAnimationData);
    EXPECT_FALSE(nested.timelineInfo);
    EXPECT_EQ(nested.width, W);
    EXPECT_TRUE(linkedOf(nested).empty());
    ASSERT_FALSE(nested.layers.empty());
    const LayerRecord& back = nested.layers.back();
    EXPECT_FALSE(back.type.is<PSDLayerType::Placed>());
    EXPECT_EQ(back.channels.size(), 4u);
    // Each placed record names the one linked file.
    size_t placed = 0;
    for (const LayerRecord& record : ours->info->layers)
        if (const auto* p = std::get_if<PSDLayerType::Placed>(&record.type.value)) {
            ++placed;
            EXPECT_EQ(p->properties.id, files[0]->uniqueId);
        }
    EXPECT_EQ(placed, 1u);
}

}  // namespace pemlark::psd::agpsdtest
