#pragma once
// The independent library's side of the layered-document checks (ag-psd under node, in
// tests/tools/psd): batches of files written and read by its scripts, our reader's document of a
// file, and our records compared with the library's tree of the same file.
#include "engine/io/psd/PSDDocument.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::psd::agpsdtest {

using json::Value;

// A member of an object, or null; a number, text or flag member, or the fallback.
[[nodiscard]] const Value& member(const Value& v, std::string_view key);
[[nodiscard]] double number(const Value& v, std::string_view key, double fallback = 0);
[[nodiscard]] std::string text(const Value& v, std::string_view key);
[[nodiscard]] bool flag(const Value& v, std::string_view key);

// The library's name of a blend key ("pass through", "multiply" ...).
[[nodiscard]] std::string blendName(PSDBlendMode mode);

// A document read by ours, with the bytes its merged image and nested documents point into; no
// info when ours refuses the file.
struct OurDocument {
    std::vector<uint8_t> bytes;
    std::optional<PSDInfo> info;
};
[[nodiscard]] std::unique_ptr<OurDocument> readOurs(const std::filesystem::path& path);

// Our document equals the library's dump of the same file (read.js): tree, kinds, blend modes,
// opacity, visibility, bounds, pixels and masks (±1), text, vector masks, shapes, shadows, frame
// states, timelines, linked files and their documents, the frame and timeline resources.
void expectSameDocument(const PSDInfo& ours, const Value& theirs);

// Runs of the library's scripts on files in a temporary folder; missing says why they cannot run.
class AgPsdFiles {
public:
    AgPsdFiles();
    [[nodiscard]] static std::filesystem::path folder();

    // Writes every job ({"out", "psb", "compress", "psd"}) in one run; false, with a failure, when
    // the run fails.
    bool write(const Value& jobs);
    // The library's dump of every file, in order, read in one run; layers of at most
    // rawPixelsUpTo pixels come with their pixels, larger ones with channel sums.
    std::vector<Value> read(const std::vector<std::filesystem::path>& paths, int64_t rawPixelsUpTo = 4096);
    // A job writing the document (the library's model, as write.js takes it) to name in the folder.
    Value job(const std::string& name, const std::string& psdJson, bool psb = false, bool compress = false);

    std::string missing;
    testing::TempDirectory temp;
};

// Groups open and closed, blend modes, opacity, hidden layers, masks with either default colour
// (one disabled), layers past the canvas, a vector shape with fill and stroke, a drop shadow
// and a text layer.
inline constexpr const char* TREE = R"json({"width": 40, "height": 30, "children": [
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
inline constexpr const char* LINKED = R"({"width": 32, "height": 24,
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

}  // namespace pemlark::psd::agpsdtest
