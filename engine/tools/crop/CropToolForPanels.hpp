#pragma once
// The crop tool as the screens reach it: the inspector controls its panel shows. CropTool implements
// it. The screens never cast a tool to its class.

#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark {

class Tool;
struct InspectorControlGroup;

class CropToolForPanels {
public:
    virtual ~CropToolForPanels() = default;
    [[nodiscard]] virtual const std::vector<InspectorControlGroup>& inspectorControls() = 0;
};

// The tool as the crop tool; none for another tool or none.
[[nodiscard]] std::shared_ptr<CropToolForPanels> cropToolOf(const std::shared_ptr<Tool>& tool);

}  // namespace pemlark
