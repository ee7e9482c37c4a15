#pragma once
// What the fill tool's tests share: the open drawing of the "paint" layer selected, red and white
// as the colours.
#include "engine/editor/toolhost/Editor.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

namespace pemlark::test {

class FillFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        selectPaintDrawing();
        ed().setColors({RGBColor(Float3{1, 0, 0}), RGBColor(Float3{1, 1, 1})});
    }
};

}  // namespace pemlark::test
