/*
 * Compares a layered document as read by the engine with a JSON dump of the same file made by
 * ag-psd, recording each disagreement as a gtest failure. Control enters at expectSameDocument,
 * which checks the canvas, nests the flat layer records with treeOf and hands them to
 * expectSameTree; that calls one checker per layer feature and recurses into folders. Linked files
 * holding a document lead back to expectSameDocument. AgPsdFiles supplies the other side by
 * running node scripts in batches. A gtest ASSERT leaves just the function it stands in, so after
 * a fatal mismatch the callers go on with their remaining checks.
 */
#include "tests/io/PSDAgPsdSupport.hpp"

#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "tests/testkit/NodeScript.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace pemlark::psd::agpsdtest {

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty vector, not an exception.
std::vector<uint8_t> agPsdFileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::unique_ptr<OurDocument> readOurs(const std::filesystem::path& path) {
    auto doc = std::make_unique<OurDocument>();
    // The bytes go into the result before the reader runs, because the info it returns points into
    // them; reading from a local buffer would leave those pointers dangling. They must stay
    // unmodified for as long as the info is used.
    doc->bytes = agPsdFileBytes(path);
    Progress progress;
    ResultOrError<PSDInfo> read =
        readPSDInfo(doc->bytes.data(), int64_t(doc->bytes.size()), path.filename().string(), PSDImportOptions{}, progress);
    // On a refusal the error is dropped and info stays empty without a test failure, so the caller
    // has to test info before using it.
    if (read) doc->info = std::move(read.value());
    return doc;
}

const Value& member(const Value& v, std::string_view key) {
    // One shared null with static lifetime, so a reference can be returned for an absent key too.
    // A found member lives inside v, so v has to outlive the returned reference.
    static const Value null;
    const Value* found = v.find(key);
    return found ? *found : null;
}
double number(const Value& v, std::string_view key, double fallback) {
    const Value& m = member(v, key);
    // The fallback stands in for a member of another type as well as an absent one, so a wrongly
    // typed member is not reported here.
    return m.isNumber() ? m.toDouble().value() : fallback;
}
std::string text(const Value& v, std::string_view key) {
    const Value& m = member(v, key);
    return m.isString() ? m.toString().value() : std::string();
}
bool flag(const Value& v, std::string_view key) {
    const Value& m = member(v, key);
    // An absent or non-boolean member counts as false, so a layer without "hidden" is expected to
    // be visible and a subpath without "open" to be closed.
    return m.isBool() && m.toBool().value();
}

// Two digits make a byte: "ff0a" becomes 255, 10. An odd last digit is dropped by the halved size,
// and std::stoi throws on a pair that does not start with a number.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

// The library's names of the blend keys.
std::string blendName(PSDBlendMode mode) {
    // Keys are four characters long, padded with a space where the name is shorter ("mul ", "hue
    // "); without the space the lookup would miss.
    static const std::map<std::string, std::string> names{
        {"pass", "pass through"}, {"norm", "normal"},       {"diss", "dissolve"},     {"dark", "darken"},
        {"mul ", "multiply"},     {"idiv", "color burn"},   {"lbrn", "linear burn"},  {"dkCl", "darker color"},
        {"lite", "lighten"},      {"scrn", "screen"},       {"div ", "color dodge"},  {"lddg", "linear dodge"},
        {"lgCl", "lighter color"}, {"over", "overlay"},     {"sLit", "soft light"},   {"hLit", "hard light"},
        {"vLit", "vivid light"},  {"lLit", "linear light"}, {"pLit", "pin light"},    {"hMix", "hard mix"},
        {"diff", "difference"},   {"smud", "exclusion"},    {"fsub", "subtract"},     {"fdiv", "divide"},
        {"hue ", "hue"},          {"sat ", "saturation"},   {"colr", "color"},        {"lum ", "luminosity"}};
    const auto raw = uint32_t(mode);
    // The enum's value holds the four characters with the first in the highest byte, so 0x6d756c20
    // unpacks to "mul " and gives "multiply".
    const std::string key{char(raw >> 24), char(raw >> 16), char(raw >> 8), char(raw)};
    const auto found = names.find(key);
    // An unknown key comes back as its raw four characters, which makes a comparison fail with the
    // key visible in the message.
    return found == names.end() ? key : found->second;
}

// Our records as the library nests them: from the top record down, a folder opens a level and its
// end marker closes it; each level bottom first.
struct OurNode {
    // Points into the layers of the PSDInfo given to treeOf, so that vector must neither be
    // changed nor destroyed while the tree is in use.
    const LayerRecord* record = nullptr;
    std::vector<OurNode> children;
};
std::vector<OurNode> treeOf(const PSDInfo& info) {
    std::vector<OurNode> root;
    // The open levels, innermost last. The pointers stay valid because just the innermost level is
    // inserted into: an outer vector, whose insertion moves its nodes, changes again after the
    // levels inside it have been popped.
    std::vector<std::vector<OurNode>*> stack{&root};
    // Records are stored bottom first, and a folder's record lies above its contents with the end
    // marker below them. For Paper, end marker, Ink, Figure the backward walk opens Figure, puts
    // Ink in it, closes it at the marker and adds Paper, giving the root Paper, Figure.
    for (size_t i = info.layers.size(); i-- > 0;) {
        const LayerRecord& record = info.layers[i];
        if (record.type.is<PSDLayerType::FolderEnd>()) {
            // The root is never popped, so a surplus end marker is ignored and stack.back() always
            // exists.
            if (stack.size() > 1) stack.pop_back();
            continue;
        }
        std::vector<OurNode>& level = *stack.back();
        // Inserting at the front undoes the backward walk and leaves each level bottom first, the
        // order in which expectSameTree pairs layers by index.
        level.insert(level.begin(), OurNode{&record, {}});
        if (record.type.is<PSDLayerType::Folder>()) stack.push_back(&level.front().children);
    }
    return root;
}

// The words have to match the "kind" strings of the dump exactly. Placed and Linked records share
// one word, and a type not listed here is a plain "layer".
std::string kindOf(const LayerRecord& record) {
    if (record.type.is<PSDLayerType::Folder>()) return "group";
    if (record.type.is<PSDLayerType::Text>()) return "text";
    if (record.type.is<PSDLayerType::Placed>() || record.type.is<PSDLayerType::Linked>()) return "placed";
    if (record.type.is<PSDLayerType::Vector>()) return "shape";
    return "layer";
}

// Null means that the channel is absent or that it carries no decoded bytes; callers cannot tell
// the two apart. The pointer refers to storage owned by the record.
const std::vector<uint8_t>* planeOf(const LayerRecord& record, LayerRecord::ChannelId id) {
    for (const LayerRecord::Channel& channel : record.channels)
        if (channel.id == id && channel.data && channel.data->bytes) return &*channel.data->bytes;
    return nullptr;
}

// The first block of the kind wins and later ones are not looked at. The result points into the
// given vector.
const AdditionalLayerInfo* blockOf(const std::vector<AdditionalLayerInfo>& blocks, AdditionalLayerInfo::Kind kind) {
    for (const AdditionalLayerInfo& block : blocks)
        if (block.kind == kind) return &block;
    return nullptr;
}

// The timeline descriptor of a record's metadata under key ("mlst" frames, "tmln" the video track).
const Descriptor* metadataOf(const LayerRecord& record, const char* key) {
    // Packs the key with its first character highest, so "mlst" becomes 0x6d6c7374. The key must
    // have at least four characters, since four are read without a length check.
    const uint32_t wanted = uint32_t(key[0]) << 24 | uint32_t(key[1]) << 16 | uint32_t(key[2]) << 8 | uint32_t(key[3]);
    for (const AdditionalLayerInfo& block : record.additionalLayerInfo)
        if (block.kind == AdditionalLayerInfo::Kind::metadata)
            for (const MetadataItem& item : block.metadata.items)
                if (const auto* data = std::get_if<MetadataItem::TimelineLayerData>(&item.value); data && data->key == wanted)
                    return &data->descriptor;
    return nullptr;
}

// Null covers both a missing key and an item of another type, so one ASSERT on the pointer checks
// presence and type together.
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
// Must keep the same -1 as the descriptor overload, as the two results are compared directly.
std::pair<int64_t, int64_t> fractionOf(const Value& v, std::string_view key) {
    const Value& f = member(v, key);
    return {int64_t(number(f, "numerator", -1)), int64_t(number(f, "denominator", -1))};
}

// Every byte within one of the other; the first difference named.
void expectPixelsNear(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs, const std::string& what) {
    // Fatal, because the loop indexes both vectors by the size of ours.
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i)
        if (std::abs(int(ours[i]) - int(theirs[i])) > 1) {
            // The casts print the bytes as numbers; a uint8_t would be streamed as a character.
            // Returning after the first difference keeps a wholly wrong image from flooding the
            // log.
            ADD_FAILURE() << what << ": byte " << i << " is " << int(ours[i]) << ", the library reads " << int(theirs[i]);
            return;
        }
}

void expectSamePixels(const LayerRecord& record, const Value& pixels) {
    using Id = LayerRecord::ChannelId;
    // The record stores edges, not a size. The plane lengths, the buffer and the tolerance of the
    // sums below all derive from this w and h.
    const int64_t w = record.right - record.left, h = record.bottom - record.top;
    if (pixels.isNull()) {
        // The library makes no image of an empty rectangle.
        EXPECT_TRUE(w <= 0 || h <= 0) << w << " × " << h;
        return;
    }
    // Fatal on purpose: with another size the interleaved bytes would not line up and each later
    // difference would be noise.
    ASSERT_EQ(int64_t(number(pixels, "width")), w);
    ASSERT_EQ(int64_t(number(pixels, "height")), h);
    // This is the RGBA order in which the dump interleaves its bytes and lists its four sums; the
    // index c serves for both.
    const Id ids[] = {Id::red, Id::green, Id::blue, Id::transparencyMask};
    std::vector<uint8_t> interleaved(size_t(w * h * 4), 0);
    std::vector<double> sums(4, 0);
    for (size_t c = 0; c < 4; ++c) {
        const std::vector<uint8_t>* plane = planeOf(record, ids[c]);
        // A missing colour plane is an error, but a missing transparency plane is allowed and is
        // filled with 255 below.
        if (!plane && ids[c] != Id::transparencyMask) {
            ADD_FAILURE() << "no plane " << c;
            return;
        }
        // One byte per sample is assumed: a plane of a 7 × 5 layer must hold exactly 35 bytes.
        ASSERT_TRUE(!plane || int64_t(plane->size()) == w * h) << "plane " << c;
        for (int64_t i = 0; i < w * h; ++i) {
            const uint8_t v = plane ? (*plane)[size_t(i)] : 255;  // no transparency: opaque
            // Pixel i takes bytes 4i to 4i + 3, so the green of pixel 2 lands at 2 * 4 + 1 = 9.
            interleaved[size_t(i * 4) + c] = v;
            sums[c] += v;
        }
    }
    // Small layers come with all their bytes as hex; larger ones have four channel sums instead.
    // The tolerance w * h allows an average difference of one per pixel, so a 100 × 50 layer may
    // be off by 5000 in each channel.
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
        // A mask record without a decoded plane still passes here; it takes both to count as a
        // mask the library should have seen.
        EXPECT_FALSE(record.mask && planeOf(record, LayerRecord::ChannelId::userSuppliedMask)) << "a mask the library lacks";
        return;
    }
    ASSERT_TRUE(record.mask) << "the library reads a mask";
    // The mask has a rectangle of its own, in general different from the layer's. A side absent
    // from the dump is expected to be 0.
    EXPECT_EQ(record.mask->top, int64_t(number(mask, "top")));
    EXPECT_EQ(record.mask->left, int64_t(number(mask, "left")));
    EXPECT_EQ(record.mask->bottom, int64_t(number(mask, "bottom")));
    EXPECT_EQ(record.mask->right, int64_t(number(mask, "right")));
    EXPECT_EQ(record.mask->defaultColor, int(number(mask, "defaultColor")));
    // A mask may be dumped without pixels; then its rectangle and default colour are all that is
    // compared.
    if (const Value& pixels = member(mask, "pixels"); !pixels.isNull()) {
        const std::vector<uint8_t>* plane = planeOf(record, LayerRecord::ChannelId::userSuppliedMask);
        ASSERT_TRUE(plane) << "no mask plane";
        expectPixelsNear(*plane, fromHex(text(pixels, "hex")), "mask");
    }
}

void expectSameText(const LayerRecord& record, const Value& theirs) {
    const auto* typed = std::get_if<PSDLayerType::Text>(&record.type.value);
    // Fatal because typed is dereferenced next; expectSameTree calls this for Text records only.
    ASSERT_TRUE(typed);
    const PSDTextLayerProperties& p = typed->properties;
    EXPECT_EQ(p.text, text(theirs, "text"));
    // Font, size, transform, justification and fill are compared just where the dump states them,
    // so a value left to a default does not fail the check.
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
        // The scales are the lengths of the matrix's two rows, which makes them independent of
        // rotation: [2, 0, 0, 2, 20, 8] and [0, 2, -2, 0, 20, 8] both give 2 and 2. The last two
        // numbers, the translation, are not compared.
        EXPECT_NEAR(record.transform.scale.x, std::hypot(m[0].toDouble().value(), m[1].toDouble().value()), 1e-3);
        EXPECT_NEAR(record.transform.scale.y, std::hypot(m[2].toDouble().value(), m[3].toDouble().value()), 1e-3);
    }
    if (const std::string justification = text(theirs, "justification"); !justification.empty()) {
        const std::map<std::string, TextAlignment> alignments{
            {"left", TextAlignment::left}, {"center", TextAlignment::center}, {"right", TextAlignment::right}};
        // Justifications outside the table are passed over instead of failing.
        if (const auto found = alignments.find(justification); found != alignments.end()) {
            EXPECT_EQ(p.alignment, found->second) << justification;
        }
    }
    if (const Value& fill = member(theirs, "fillColor"); fill.isObject() && fill.contains("r")) {
        ASSERT_TRUE(p.color);
        // Our components run from 0 to 1 and the dump's from 0 to 255, hence the factor; the
        // tolerance is one 8-bit step.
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
    // Our points are fractions of the document's size, not the layer's, which is why the whole
    // PSDInfo is passed in. On a 40 × 30 canvas the stored point (0.5, 0.4) is (20, 12) in the
    // dump.
    const double w = double(info.width), h = double(info.height);
    for (size_t s = 0; s < paths.size(); ++s) {
        const VectorMaskSetting::Subpath& ours = block->vectorMask.subpaths[s];
        EXPECT_EQ(ours.closed, !flag(paths[s], "open")) << "subpath " << s;
        const auto& knots = member(paths[s], "knots").elements();
        ASSERT_EQ(ours.knots.size(), knots.size()) << "subpath " << s;
        for (size_t k = 0; k < knots.size(); ++k) {
            const auto& points = member(knots[k], "points").elements();
            ASSERT_EQ(points.size(), 6u);
            // The dump's six numbers are the x, y pairs of the incoming handle, the knot and the
            // outgoing handle; this array has to keep that order to match index p.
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
    // An ASSERT inside the lambda leaves the lambda alone, so a missing fill colour does not stop
    // the stroke checks. Content other than a plain colour with an "r" member is skipped.
    const auto expectColor = [](const std::optional<Fill>& ours, const Value& content) {
        const Value& color = member(content, "color");
        if (text(content, "type") != "color" || !color.contains("r")) return;
        ASSERT_TRUE(ours && ours->asColor()) << "the library reads a colour";
        EXPECT_NEAR(ours->asColor()->r() * 255, number(color, "r"), 1);
        EXPECT_NEAR(ours->asColor()->g() * 255, number(color, "g"), 1);
        EXPECT_NEAR(ours->asColor()->b() * 255, number(color, "b"), 1);
    };
    // The switch for the fill sits in the stroke block. With no stroke block the fill counts as
    // enabled; with one, a fill that is switched off is not compared.
    if (!fill.isNull() && (stroke.isNull() || flag(stroke, "fillEnabled"))) expectColor(p.fill, fill);
    // Width, colour, cap and join matter only for an enabled stroke, so a shape without one ends
    // here.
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
    // The check runs one way: with no shadow in the dump nothing is asked of the record. Of
    // several shadows just the first is compared.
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
    // What the descriptor calls "blur" is "size" in the dump.
    const UnitDouble* blur = itemOf<UnitDouble>(*shadow, "blur");
    ASSERT_TRUE(blur);
    EXPECT_NEAR(blur->value, number(member(theirs, "size"), "value"), 0.01);
    const UnitDouble* opacity = itemOf<UnitDouble>(*shadow, "Opct");
    ASSERT_TRUE(opacity);
    // The descriptor holds a percentage and the dump a fraction: 50 / 100 matches 0.5.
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
    // States are paired by position, so the counts must agree before the loop indexes both lists.
    ASSERT_EQ(states->size(), theirs.size());
    for (size_t i = 0; i < states->size(); ++i) {
        const Descriptor* state = (*states)[i].as<Descriptor>();
        ASSERT_TRUE(state);
        const Value& frame = theirs.elements()[i];
        // Both lists are collected first and compared whole, so order and duplicates count. An
        // item of ours that is not an int32_t is left out and then shows up as a difference.
        std::vector<int64_t> ourIds, theirIds;
        if (const auto* list = itemOf<std::vector<DescriptorItem>>(*state, "FrLs"))
            for (const DescriptorItem& id : *list)
                if (const int32_t* n = id.as<int32_t>()) ourIds.push_back(*n);
        for (const Value& id : member(frame, "frames").elements()) theirIds.push_back(id.toInt().value());
        EXPECT_EQ(ourIds, theirIds) << "state " << i;
        const bool* enabled = itemOf<bool>(*state, "enab");
        // The flag is optional in a state; it is required of our descriptor only when the dump has
        // it.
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
    // These four are compared as numerator and denominator, not by value, so 1/2 and 2/4 would
    // differ.
    EXPECT_EQ(fractionOf(*scope, "Strt"), fractionOf(theirs, "start"));
    EXPECT_EQ(fractionOf(*scope, "duration"), fractionOf(theirs, "duration"));
    EXPECT_EQ(fractionOf(*scope, "inTime"), fractionOf(theirs, "inTime"));
    EXPECT_EQ(fractionOf(*scope, "outTime"), fractionOf(theirs, "outTime"));
    const auto* tracks = itemOf<std::vector<DescriptorItem>>(*tmln, "trackList");
    // Only the number of tracks is compared, not their contents; an absent list counts as none.
    EXPECT_EQ(tracks ? tracks->size() : 0u, member(theirs, "tracks").size());
}

void expectSameTree(const std::vector<OurNode>& ours, const Value& theirs, const PSDInfo& info) {
    // Lists our names at this level, so that a count mismatch shows which layer is extra or
    // absent.
    std::string names;
    for (const OurNode& node : ours) names += "\"" + node.record->name + "\" ";
    // Fatal, since layers are paired by index; a mismatch skips this whole level and the groups
    // below it.
    ASSERT_EQ(ours.size(), theirs.size()) << "ours: " << names;
    for (size_t i = 0; i < ours.size(); ++i) {
        const LayerRecord& record = *ours[i].record;
        const Value& layer = theirs.elements()[i];
        // Adds the layer's name to each failure in this iteration. Traces nest through the
        // recursion, so a failure deep in a group shows the path to it.
        SCOPED_TRACE("layer \"" + record.name + "\"");
        EXPECT_EQ(record.name, text(layer, "name"));
        EXPECT_EQ(kindOf(record), text(layer, "kind"));
        // A group the library writes with the default pass-through mode has "norm" in its record
        // and "pass" in its divider: both readers take the divider's.
        EXPECT_EQ(blendName(record.blendMode), text(layer, "blendMode"));
        // An absent opacity means fully opaque. The tolerance is half of one 8-bit step, about
        // 0.002, so neighbouring 8-bit opacities are still told apart.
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
        // Chosen by the library's kind, so a record that ours takes for something else fails the
        // ASSERT in expectSameShape as well as the comparison of kinds.
        if (text(layer, "kind") == "shape") expectSameShape(record, member(layer, "vectorFill"), member(layer, "vectorStroke"));
        expectSameFrames(record, member(layer, "animationFrames"));
        expectSameTimeline(record, member(layer, "timeline"));
        if (const Value& effects = member(layer, "effects"); !effects.isNull()) expectSameShadow(record, effects);
        if (const Value& t = member(layer, "text"); !t.isNull() && record.type.is<PSDLayerType::Text>())
            expectSameText(record, t);
        if (const Value& placed = member(layer, "placedLayer"); !placed.isNull()) {
            // Linked records also have the kind "placed", but their id and corners are not
            // compared here.
            if (const auto* p = std::get_if<PSDLayerType::Placed>(&record.type.value)) {
                EXPECT_EQ(p->properties.id, text(placed, "id"));
                const auto& transform = member(placed, "transform").elements();
                ASSERT_EQ(transform.size(), 8u);
                // Eight numbers make four x, y corners: [2, 3, 6, 3, 6, 6, 2, 6] gives (2, 3), (6,
                // 3), (6, 6), (2, 6).
                for (size_t c = 0; c < 4; ++c) {
                    EXPECT_NEAR(p->properties.corners[c].first, transform[2 * c].toDouble().value(), 0.01) << c;
                    EXPECT_NEAR(p->properties.corners[c].second, transform[2 * c + 1].toDouble().value(), 0.01) << c;
                }
            }
        }
        // A folder is compared by its open state and children, any other record by its pixels.
        if (record.type.is<PSDLayerType::Folder>()) {
            EXPECT_EQ(std::get<PSDLayerType::Folder>(record.type.value).open, flag(layer, "opened"));
            expectSameTree(ours[i].children, member(layer, "children"), info);
        } else {
            expectSamePixels(record, member(layer, "pixels"));
        }
    }
}

void expectSameLinkedFiles(const PSDInfo& ours, const Value& theirs) {
    // Linked files can be spread over several blocks. They are gathered into one list in block
    // order, which must equal the order of the dump. The pointers refer to storage in ours.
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
        // The stored type is padded with spaces or zero bytes, the dump's is not: "png " is cut to
        // "png", while "8BPS" stays as it is.
        std::string type = file.fileType;
        while (!type.empty() && (type.back() == ' ' || type.back() == '\0')) type.pop_back();
        EXPECT_EQ(type, text(entry, "type"));
        if (const Value& document = member(entry, "document"); !document.isNull()) {
            ASSERT_TRUE(file.nestedPSD) << "ours reads no embedded document";
            // Closes the recursion: an embedded document gets the full comparison, including
            // linked files of its own.
            expectSameDocument(*file.nestedPSD, document);
        } else {
            ASSERT_TRUE(file.rawFileBytes);
            // For other files only the byte count is compared, as a double because number returns
            // one.
            EXPECT_EQ(double(file.rawFileBytes->size()), number(entry, "size"));
        }
    }
}

void expectSameDocument(const PSDInfo& ours, const Value& theirs) {
    EXPECT_EQ(ours.width, int64_t(number(theirs, "width")));
    EXPECT_EQ(ours.height, int64_t(number(theirs, "height")));
    EXPECT_EQ(ours.bitsPerChannel, int64_t(number(theirs, "bitsPerChannel")));
    // The tree is a temporary that lives until this call ends, and its record pointers refer to
    // ours, which outlives it.
    expectSameTree(treeOf(ours), member(theirs, "children"), ours);
    if (const Value& linked = member(theirs, "linkedFiles"); !linked.isNull()) expectSameLinkedFiles(ours, linked);

    const Value& animations = member(theirs, "animations");
    // Both sides must have the frame data or both lack it. A mismatch returns at once, so the
    // timeline below is not checked either.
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
            // The stored delay is in hundredths of the dump's unit: 25 matches 0.25. A frame
            // without a delay counts as 0.
            EXPECT_NEAR(delay ? *delay / 100.0 : 0.0, number(theirFrames[i], "delay"), 1e-6) << "frame " << i;
        }
    }
    const Value& timeline = member(theirs, "timelineInformation");
    ASSERT_EQ(bool(ours.timelineInfo), !timeline.isNull());
    if (ours.timelineInfo) {
        // The rate has to be stored as a double; an integer item would give null and fail the next
        // line.
        const double* rate = itemOf<double>(*ours.timelineInfo, "frameRate");
        ASSERT_TRUE(rate);
        EXPECT_DOUBLE_EQ(*rate, number(timeline, "frameRate"));
        EXPECT_EQ(fractionOf(*ours.timelineInfo, "duration"), fractionOf(timeline, "duration"));
    }
}

// Calling folder() while the members are still being initialised is sound because it is static and
// uses none of them.
AgPsdFiles::AgPsdFiles() : missing(test::missingNodePackage(folder(), "ag-psd")) {}

std::filesystem::path AgPsdFiles::folder() { return test::testToolFolder("psd"); }

bool AgPsdFiles::write(const Value& jobs) {
    Value argument = Value::object();
    argument.set("jobs", jobs);
    // The script gets one object with the whole batch under "jobs", so node starts once however
    // many files are written.
    const test::NodeRun run = test::runNodeScript(folder() / "write.js", argument);
    // The log is cut to 2000 characters to keep the failure readable.
    if (!run.output) ADD_FAILURE() << "write.js failed: " << run.log.substr(0, 2000);
    return bool(run.output);
}

std::vector<Value> AgPsdFiles::read(const std::vector<std::filesystem::path>& paths, int64_t rawPixelsUpTo) {
    Value files = Value::array();
    for (const auto& path : paths) files.push(Value(path.string()));
    Value argument = Value::object();
    argument.set("files", files);
    argument.set("rawPixelsUpTo", Value(rawPixelsUpTo));
    const test::NodeRun run = test::runNodeScript(folder() / "read.js", argument);
    if (!run.output) {
        ADD_FAILURE() << "read.js failed: " << run.log.substr(0, 2000);
        // A failed run gives an empty vector whatever the number of paths, so callers should check
        // the size before indexing.
        return {};
    }
    std::vector<Value> docs;
    for (const Value& file : member(*run.output, "files").elements()) {
        // A file the library refuses records a failure but still adds an entry, null if it has no
        // "doc", so results keep the positions of their paths.
        if (file.contains("error")) ADD_FAILURE() << text(file, "path") << ": the library refuses it: " << text(file, "error");
        docs.push_back(member(file, "doc"));
    }
    return docs;
}

// Only builds the description; nothing reaches the disk until the job is passed to write in an
// array. The name is resolved against the temporary folder of this object.
Value AgPsdFiles::job(const std::string& name, const std::string& psdJson, bool psb, bool compress) {
    Value j = Value::object();
    j.set("out", Value((temp.path() / name).string()));
    j.set("psb", Value(psb));
    j.set("compress", Value(compress));
    auto parsed = json::parse(psdJson);
    EXPECT_TRUE(parsed.ok()) << psdJson;
    // JSON that does not parse has already recorded a failure with its text; the null keeps the
    // job well formed and avoids dereferencing an empty result.
    j.set("psd", parsed.ok() ? *parsed : Value());
    return j;
}

}  // namespace pemlark::psd::agpsdtest
