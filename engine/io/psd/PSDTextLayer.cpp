#include "engine/io/psd/PSDTextLayer.hpp"

#include "engine/foundation/AffineTransform.hpp"
#include "platform/foundation/Graphemes.hpp"
#include "platform/text/PlatformFont.hpp"

#include <cmath>
#include <initializer_list>
#include <string_view>

namespace pemlark::psd {
namespace {

using Kind = TextEngineDataNode::Kind;

// The node at the path from map; "first" steps into an array's first element. Each step must
// exist with the kind it is used as.
const TextEngineDataNode* lookUp(const TextEngineDictionary& map, std::initializer_list<std::string_view> path) {
    const TextEngineDictionary* current = &map;
    const TextEngineDataNode* node = nullptr;
    for (auto step = path.begin(); step != path.end(); ++step) {
        if (*step == "first") {
            if (node == nullptr || node->kind != Kind::array || node->array.empty()) return nullptr;
            node = &node->array.front();
        } else {
            if (current == nullptr) return nullptr;
            const auto found = current->find(std::string(*step));
            if (found == current->end()) return nullptr;
            node = &found->second;
        }
        current = node->kind == Kind::dictionary ? &node->dictionary : nullptr;
    }
    return node;
}

const TextEngineDictionary* dictionaryAt(const TextEngineDictionary& map, std::initializer_list<std::string_view> path) {
    const TextEngineDataNode* node = lookUp(map, path);
    return node != nullptr && node->kind == Kind::dictionary ? &node->dictionary : nullptr;
}

const TextEngineDataNode* entry(const TextEngineDictionary& map, const char* key, Kind kind) {
    const auto found = map.find(key);
    return found != map.end() && found->second.kind == kind ? &found->second : nullptr;
}

// A number as an integer, truncated; nothing when not finite or outside 64 bits.
std::optional<int64_t> integerOf(double value) {
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) return std::nullopt;
    return int64_t(value);
}

float pointsToPixels(float points) { return points / 72.0f * 72.0f; }

float unitValue(const UnitDouble& value) {
    const float v = float(value.value);
    return value.unit == PSDUnitType::points ? pointsToPixels(v) : v;
}

const UnitDouble* unitDoubleItem(const Descriptor& descriptor, const std::string& key) {
    const DescriptorItem* item = descriptor.item(key);
    return item != nullptr ? item->as<UnitDouble>() : nullptr;
}

std::shared_ptr<const text::PlatformFont> platformFont(const std::optional<std::string>& font, const std::optional<float>& size) {
    if (!font || !size) return nullptr;
    return text::PlatformFont::named(*font, double(*size));
}

// The stroke effect of an object-based effect block, if it holds one.
const Descriptor* strokeEffect(const Descriptor& effects) {
    if (const DescriptorItem* item = effects.item("FrFX"))
        if (const Descriptor* stroke = item->as<Descriptor>()) return stroke;
    if (const DescriptorItem* item = effects.item("frameFXMulti"))
        if (const auto* list = item->as<std::vector<DescriptorItem>>())
            for (const DescriptorItem& element : *list)
                if (const Descriptor* stroke = element.as<Descriptor>(); stroke != nullptr && stroke->classID == "FrFX")
                    return stroke;
    return nullptr;
}

}  // namespace

std::optional<TextEngineDictionary> parseTextEngineData(const TypeToolInfo& typeTool) {
    const DescriptorItem* item = typeTool.textData.item("EngineData");
    const DescriptorRawData* raw = item != nullptr ? item->as<DescriptorRawData>() : nullptr;
    if (raw == nullptr) return std::nullopt;
    std::optional<TextEngineData> read = parseTextEngineData(raw->bytes.data(), int64_t(raw->bytes.size()));
    return read ? std::move(read->rootDict) : TextEngineDictionary{};
}

RGBAColor textEngineColor(const TextEngineDictionary& color) {
    const TextEngineDataNode* values = entry(color, "Values", Kind::array);
    if (values == nullptr || values->array.empty()) return RGBAColor(0, 0, 0, 1);
    const auto component = [&](size_t index, float missing) {
        if (index >= values->array.size() || values->array[index].kind != Kind::number) return missing;
        const float v = float(values->array[index].number);
        return v > 0 ? std::min(v, 1.0f) : 0.0f;
    };
    return RGBAColor(component(1, 0), component(2, 0), component(3, 0), component(0, 1));
}

void deriveTextLayerProperties(LayerRecord& record, const TypeToolInfo& typeTool) {
    PSDTextLayerProperties properties;
    if (const DescriptorItem* item = typeTool.textData.item("Txt "))
        if (const std::string* text = item->as<std::string>()) {
            for (const char c : *text) {
                if (c == '\r') properties.text += '\n';
                else if (c == '\x03') properties.text += "\u2029";
                else properties.text += c;
            }
        }

    if (const std::optional<TextEngineDictionary> root = parseTextEngineData(typeTool)) {
        std::vector<std::string> fontNames;
        if (const TextEngineDataNode* set = lookUp(*root, {"ResourceDict", "FontSet"}); set && set->kind == Kind::array)
            for (const TextEngineDataNode& font : set->array)
                if (font.kind == Kind::dictionary)
                    if (const TextEngineDataNode* name = entry(font.dictionary, "Name", Kind::string))
                        fontNames.push_back(name->text);

        TextEngineDictionary style, paragraph;
        if (const auto* d = dictionaryAt(*root, {"DocumentResources", "StyleSheetSet", "first", "StyleSheetData"}))
            style = *d;
        if (const auto* d = dictionaryAt(*root, {"DocumentResources", "ParagraphSheetSet", "first", "Properties"}))
            paragraph = *d;
        if (const auto* d = dictionaryAt(*root, {"EngineDict", "StyleRun", "RunArray", "first", "StyleSheet",
                                                 "StyleSheetData"}))
            for (const auto& [key, value] : *d) style.insert_or_assign(key, value);
        if (const auto* d = dictionaryAt(*root, {"EngineDict", "ParagraphRun", "RunArray", "first", "ParagraphSheet",
                                                 "Properties"}))
            for (const auto& [key, value] : *d) paragraph.insert_or_assign(key, value);

        if (const TextEngineDataNode* size = entry(style, "FontSize", Kind::number))
            properties.fontSize = pointsToPixels(float(size->number));
        if (const TextEngineDataNode* font = entry(style, "Font", Kind::number))
            if (const std::optional<int64_t> index = integerOf(font->number);
                index && *index >= 0 && *index < int64_t(fontNames.size()))
                properties.font = fontNames[size_t(*index)];
        if (const TextEngineDataNode* stroke = entry(style, "StrokeColor", Kind::dictionary))
            properties.strokeColor = textEngineColor(stroke->dictionary);
        if (const TextEngineDataNode* fill = entry(style, "FillColor", Kind::dictionary))
            properties.color = textEngineColor(fill->dictionary);
        if (const TextEngineDataNode* tracking = entry(style, "Tracking", Kind::number);
            tracking && properties.fontSize && *properties.fontSize > 0)
            properties.letterSpacing = float(tracking->number / 1000.0);
        if (const TextEngineDataNode* leading = entry(style, "Leading", Kind::number);
            leading && properties.fontSize && properties.font) {
            float lineHeight = *properties.fontSize;
            if (const auto font = platformFont(properties.font, properties.fontSize))
                lineHeight = float(font->leading() + font->ascender() + std::fabs(font->descender()));
            properties.lineSpacing = pointsToPixels(float(leading->number)) / lineHeight;
            if (const TextEngineDataNode* autoLeading = entry(style, "AutoLeading", Kind::boolean);
                autoLeading && autoLeading->boolean)
                properties.lineSpacing.reset();
        }
        if (const TextEngineDataNode* caps = entry(style, "FontCaps", Kind::number))
            if (integerOf(caps->number) == 2) properties.text = upperCasingText(properties.text);
        if (const TextEngineDataNode* justification = entry(paragraph, "Justification", Kind::number)) {
            const std::optional<int64_t> value = integerOf(justification->number);
            properties.alignment = value == 1 ? TextAlignment::right : value == 2 ? TextAlignment::center : TextAlignment::left;
        }
    }

    const AffineTransform typeTransform(typeTool.xx, typeTool.yx, typeTool.xy, typeTool.yy, typeTool.tx, typeTool.ty);
    AffineTransform placement = typeTransform;
    const Descriptor* bounds = nullptr;
    if (const DescriptorItem* item = typeTool.textData.item("bounds")) bounds = item->as<Descriptor>();
    const UnitDouble* left = bounds ? unitDoubleItem(*bounds, "Left") : nullptr;
    const UnitDouble* top = bounds ? unitDoubleItem(*bounds, "Top ") : nullptr;
    const UnitDouble* right = bounds ? unitDoubleItem(*bounds, "Rght") : nullptr;
    const UnitDouble* bottom = bounds ? unitDoubleItem(*bounds, "Btom") : nullptr;
    if (left && top && right && bottom) {
        const float l = unitValue(*left), t = unitValue(*top);
        placement = typeTransform * AffineTransform(1, 0, 0, 1, l, t);
        properties.lineBreakWidth = unitValue(*right) - l + 8;
    } else if (const auto font = platformFont(properties.font, properties.fontSize)) {
        placement = typeTransform * AffineTransform(1, 0, 0, 1, 0, -float(font->ascender()));
    }
    record.transform = placement.decompose();

    for (const AdditionalLayerInfo& block : record.additionalLayerInfo) {
        if (block.kind != AdditionalLayerInfo::Kind::objectBasedEffect) continue;
        const Descriptor* stroke = strokeEffect(block.descriptor);
        if (stroke == nullptr) continue;
        const DescriptorItem* enabled = stroke->item("enab");
        const UnitDouble* size = unitDoubleItem(*stroke, "Sz  ");
        if (enabled && enabled->as<bool>() && *enabled->as<bool>() && size) properties.strokeWidth = unitValue(*size);
    }

    record.type.value = PSDLayerType::Text{std::move(properties)};
}

}  // namespace pemlark::psd
