#pragma once
// Declarations of the canvas area's types, for headers that only name them.

namespace pemlark {

class Canvas;
class CanvasEngine;
class EditHistory;
class LongPressGestureRecognizer;

}  // namespace pemlark
