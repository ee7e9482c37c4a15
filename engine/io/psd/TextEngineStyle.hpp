#pragma once
// The numbered-key trees of the document-wide text engine block: a colour's value array and the
// character style record.
#include "engine/foundation/Color.hpp"
#include "engine/io/psd/TextEngineData.hpp"

#include <cstdint>

namespace pemlark::psd {

// Alpha, red, green, blue as numbers written with a fraction; nothing clamped.
[[nodiscard]] TextEngineDataNode makeTextEngineColorArray(RGBColor color, float alpha);

struct TextEngineStyleInputs {
    int64_t fontIndex = 0;
    int64_t count = 0;
    bool firstFlag = false;   // adds key 92
    bool secondFlag = false;  // keeps the 25 keys of the reduced record
    float fontSize = 0;
    double leading = 0;
    double tracking = 0;
    RGBColor fillColor;
    float fillAlpha = 1;
    RGBColor strokeColor;
    float strokeAlpha = 1;
    float strokeWidth = 0;
};

// The character style record: keys "0" to "88", or the reduced 25 of them.
[[nodiscard]] TextEngineDataNode makeTextEngineDictionary(const TextEngineStyleInputs& inputs);

}  // namespace pemlark::psd
