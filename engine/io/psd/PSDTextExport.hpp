#pragma once
// The text-specific content of a text layer written as type: its engine data, the record the
// document-wide engine block is built from, and that block. Every layer has one uniform style.
#include "engine/io/psd/TextEngineData.hpp"
#include "engine/render/TextDescriptor.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::psd {

struct PerLayerGlobalTextEngineData {
    uint32_t layerId = 0;
    std::string text;  // as written: carriage returns, U+0003, one carriage return appended
    TextDescriptor textData;
    TextLayoutData textLayoutData;
    std::vector<int64_t> lineUTF16Lengths;  // one per laid-out line; the last covers the appended return
};

// Ascender + |descender| + leading of the named font at the size in pixels; the size itself
// when no font has that name.
[[nodiscard]] float textEngineLineHeight(const std::string& fontName, float fontSize);

// The per-layer engine data bytes (delimited, not compact) and the layer's record. The text is
// already prepared (line feeds as carriage returns, U+2029 as U+0003).
[[nodiscard]] std::pair<std::vector<uint8_t>, PerLayerGlobalTextEngineData> makeTextEngineData(
    uint32_t layerId, const std::string& text, const TextDescriptor& descriptor, const TextLayoutData& layoutData,
    float resolution);
[[nodiscard]] TextEngineDataNode makeParagraphRun(const TextEngineDictionary& paragraphProperties);

// The root of the document-wide engine block (keys "98", "0", "1") over the records in export order.
[[nodiscard]] TextEngineDictionary makeGlobalTextEngineData(const std::vector<PerLayerGlobalTextEngineData>& records);
[[nodiscard]] std::vector<TextEngineDataNode> makeGlobalTextFrames(const std::vector<PerLayerGlobalTextEngineData>& records);
[[nodiscard]] std::vector<TextEngineDataNode> makeGlobalTextObjects(const std::vector<PerLayerGlobalTextEngineData>& records,
                                                                    const std::map<std::string, int64_t>& fontIndices);
[[nodiscard]] TextEngineDataNode makeGlobalTextObject(const PerLayerGlobalTextEngineData& record,
                                                      const std::map<std::string, int64_t>& fontIndices);
[[nodiscard]] TextEngineDataNode makeGlobalParagraphRun(int64_t runLength, double justification);

}  // namespace pemlark::psd
