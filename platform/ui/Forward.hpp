#pragma once
// Declarations of the UI layer's types, for headers that only name them.

namespace pemlark::ui {

class GestureRecognizer;
class Timer;
class View;
class ViewController;

}  // namespace pemlark::ui
