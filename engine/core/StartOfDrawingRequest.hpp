#pragma once
// What the resource manager asks of a video frame when it evicts frames (type 13): frames that are
// not wanted for the start of drawing go first.

namespace pemlark {

class StartOfDrawingRequest {
public:
    virtual ~StartOfDrawingRequest() = default;
    [[nodiscard]] virtual bool isRequestedForStartOfDrawing() const = 0;
};

}  // namespace pemlark
