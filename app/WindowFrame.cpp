#include "app/WindowFrame.hpp"

#include "engine/core/FileIO.hpp"
#include "platform/json/Json.hpp"

#include <cmath>
#include <span>
#include <string>

namespace pemlark {

std::filesystem::path windowFrameURL() { return FileIO::appSupportDir() / "window-frame"; }

std::optional<graphics::Rect> loadWindowFrame(const std::filesystem::path& url) {
    const std::optional<std::string> text = FileIO::readTextFile(url);
    if (!text) return std::nullopt;
    const Result<json::Value> parsed = json::parse(*text);
    if (!parsed || !parsed->isObject()) return std::nullopt;
    double numbers[4];
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const json::Value* v = parsed->find(keys[i]);
        if (!v) return std::nullopt;
        const Result<double> d = v->toDouble();
        if (!d || !std::isfinite(*d)) return std::nullopt;
        numbers[i] = *d;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
    return graphics::Rect{{numbers[0], numbers[1]}, {numbers[2], numbers[3]}};
}

Status saveWindowFrame(const graphics::Rect& frame, const std::filesystem::path& url) {
    json::Value v = json::Value::object();
    v.set("x", frame.origin.x);
    v.set("y", frame.origin.y);
    v.set("width", frame.size.width);
    v.set("height", frame.size.height);
    const std::string text = v.dump();
    return FileIO::safeWrite(std::as_bytes(std::span(text)), url);
}

}  // namespace pemlark
