#pragma once
// The fixture of the selection cut tests: the open clip's drawing selected, the clipboard at
// hand, and the notices of empty selections counted.
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/toolhost/Selection.hpp"

#include <string>

namespace pemlark::test {

class SelectionCutFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        selectPaintDrawing();
        removeAlerts = ed().notifications().on(std::string(EMPTY_SELECTION_AREA_EDIT),
                                               [this] { ++emptyNotices; });
    }
    void TearDown() override {
        if (removeAlerts) removeAlerts();
        PixelTextureFixture::TearDown();
    }

    [[nodiscard]] Clipboard& clipboard() const { return screen->editContext->clipboard; }

    NotificationManager::Remover removeAlerts;
    int emptyNotices = 0;
};

}  // namespace pemlark::test
