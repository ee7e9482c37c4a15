#pragma once
// The export screen's control groups, per export kind: each control shows one choice of the visit,
// of the stored settings or of the project, stores an edit and adds the reasons to refresh. Owned
// by its screen, which outlives it; main thread only.
#include "engine/core/PersistentExportSettings.hpp"
#include "engine/io/export/ExportSettings.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {

class AnyInspectorControl;
class ExportViewController;
struct InspectorControlGroup;

class ExportControlGroups {
public:
    explicit ExportControlGroups(ExportViewController& screen) : mScreen(screen) {}

    // The kind's groups, built anew: what decides their shape (audio, alpha codecs, a resource
    // subset) is read now, every value at each refresh of the inspector.
    [[nodiscard]] std::vector<InspectorControlGroup> makeControlGroups(ExportTab tab);
    [[nodiscard]] std::vector<InspectorControlGroup> makeVideoControlGroups(bool includeAudioGroup, bool supportsHEVCWithAlpha,
                                                                           bool supportsProRes4444);
    [[nodiscard]] std::vector<InspectorControlGroup> makeImageSequenceControlGroups();
    // Name, mode, the range the stored mode asks for, the options, quality and reset.
    [[nodiscard]] std::vector<InspectorControlGroup> makePSDControlGroups();
    // The effects segments and the three rasterise and grouping toggles.
    [[nodiscard]] InspectorControlGroup makePSDOptionsGroup();
    // The project's facts (name, resolution, rate, folder size) and its resource counts.
    [[nodiscard]] std::vector<InspectorControlGroup> makeProjectInfoGroups();
    [[nodiscard]] InspectorControlGroup makeNameGroup();
    // The range segments, then the single frame or the first and last frames when shown.
    [[nodiscard]] InspectorControlGroup makeRangeGroup(bool singleFrame, bool showsFrames);
    // Width and height (at most 4096, the other side following the kept aspect ratio), the
    // aspect toggle and the render behaviour.
    [[nodiscard]] InspectorControlGroup makeResolutionGroup();
    // The frame-rate slider (whole rates, 1 to 60), on the GIF tab followed by the rate it plays at.
    [[nodiscard]] InspectorControlGroup makeFpsGroup(bool gif);
    // The transparency toggle (MOV only) and, where both alpha codecs can be written, the codec.
    [[nodiscard]] InspectorControlGroup makeTransparencyGroup(bool supportsHEVCWithAlpha, bool supportsProRes4444);
    [[nodiscard]] AnyInspectorControl makeJPEGQualitySlider();
    [[nodiscard]] AnyInspectorControl makeAntialiasingDropdown();
    [[nodiscard]] AnyInspectorControl makeGifBitDepthSlider();
    [[nodiscard]] AnyInspectorControl makeDitheringToggle();
    // Its drag re-evaluates the controls; only its end renders the preview again.
    [[nodiscard]] AnyInspectorControl makeGifAlphaThresholdSlider();
    [[nodiscard]] InspectorControlGroup makeResetGroup();
    // The user picks a range: the frames span it, the last frame its end.
    void changeRange(ExportClipRange range);
    // The user enters a width (or height), clamped to 1…4096 as the field clamps it.
    void changeResolutionSide(int64_t value, bool width);
    // A project folder's size: whole KB below 2^20 bytes, whole MB from there.
    [[nodiscard]] static std::string projectSizeText(uint64_t bytes);
    // The rate a GIF of the frame rate plays at, with one decimal at most.
    [[nodiscard]] static std::string effectiveGifRateText(float fps);

private:
    [[nodiscard]] std::shared_ptr<ExportViewController> screenPointer() const;

    ExportViewController& mScreen;
};

}  // namespace pemlark
