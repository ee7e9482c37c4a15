/*
 * Builds the colours views hold, resolves them to plain component values, and keeps the table of
 * named colours read from the bundle. A dynamic colour shares one Provider by pointer, so its
 * copies compare equal. The table is read at the first ask and kept in a static that
 * reloadNamedColors overwrites in place. Colours handed out earlier share their own provider, so
 * they outlive a reload but do not follow it.
 */
#include "platform/ui/core/Color.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/json/Json.hpp"
#include "platform/system/Bundle.hpp"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace pemlark::ui {

struct Color::Provider {
    std::function<Color(const TraitCollection&)> resolve;
};

// An empty function leaves the colour without a provider: the fixed opaque black of the default
// constructor.
Color Color::dynamic(std::function<Color(const TraitCollection&)> provider) {
    Color c;
    if (provider) c.mProvider = std::make_shared<const Provider>(Provider{std::move(provider)});
    return c;
}

// Both colours are captured by value. Two calls with the same arguments make two providers, so
// their results compare unequal.
Color Color::pair(Color light, Color dark) {
    return dynamic([light, dark](const TraitCollection& t) {
        return t.userInterfaceStyle == UserInterfaceStyle::dark ? dark : light;
    });
}

Color Color::pattern(std::shared_ptr<const Image> image, double alpha) {
    Color c{1, 1, 1, alpha};
    c.mPattern = std::move(image);
    return c;
}

graphics::Color Color::resolved(const TraitCollection& traits) const {
    graphics::Color out = mValue;
    if (mProvider) {
        // The inner colour may be dynamic too, as when a pair holds a named colour, so it is
        // resolved with the same traits.
        const Color inner = mProvider->resolve(traits);
        // A provider that answers with a dynamic colour resolves that one too (not itself).
        out = inner.mProvider == mProvider ? inner.mValue : inner.resolved(traits);
    }
    // Applied last, so the outermost alpha wins over one set on an inner colour.
    if (mAlpha) out.alpha = *mAlpha;
    return out;
}

// Replaces the alpha and does not multiply: 0.5 followed by 0.2 gives 0.2. A dynamic colour keeps
// it aside, as its components are known only once resolved.
Color Color::withAlphaComponent(double alpha) const {
    Color c = *this;
    if (mProvider) c.mAlpha = alpha;
    else c.mValue.alpha = alpha;
    return c;
}

bool Color::operator==(const Color& other) const {
    return mValue == other.mValue && mProvider == other.mProvider && mAlpha == other.mAlpha &&
           mPattern == other.mPattern;
}

// The named colours.

namespace {

struct NamedColor {
    graphics::Color light, dark;
    Color color;  // the pair, made once: the same colour at every ask
};

// "#RRGGBB" or "#RRGGBBAA".
std::optional<graphics::Color> parseHex(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    // Alpha starts opaque for the short form: "#FF8000" fills three bytes with 255, 128 and 0, and
    // the fourth stays 255.
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        unsigned byte = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = text[1 + i * 2 + k];
            byte <<= 4;
            if (c >= '0' && c <= '9') byte |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') byte |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') byte |= unsigned(c - 'A' + 10);
            else return std::nullopt;
        }
        v[i] = byte;
    }
    return graphics::Color{v[0] / 255.0, v[1] / 255.0, v[2] / 255.0, v[3] / 255.0};
}

// A missing file gives an empty table without a log line, and text that is not a JSON object logs
// an error.
std::map<std::string, NamedColor, std::less<>> readTable() {
    std::map<std::string, NamedColor, std::less<>> table;
    const auto path = Bundle::main().path("Colors", "json");
    if (!path) return table;
    std::ifstream in(*path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = json::parse(text.str());
    if (!parsed.ok() || !parsed->isObject()) {
        logWrite({"ui", "look"}, LogType::error, "Colors.json is not a JSON object; no named colours");
        return table;
    }
    for (const auto& [name, value] : parsed->members()) {
        const json::Value* light = value.find("light");
        const json::Value* dark = value.find("dark");
        const auto read = [](const json::Value* v) -> std::optional<graphics::Color> {
            if (!v) return std::nullopt;
            auto text = v->toString();
            return text.ok() ? parseHex(*text) : std::nullopt;
        };
        const auto lc = read(light), dc = read(dark);
        // A bad entry is left out alone; the others still load.
        if (!lc || !dc) {
            logWrite({"ui", "look"}, LogType::error, "Colors.json: colour \"" + name + "\" needs light and dark values as #RRGGBB[AA]");
            continue;
        }
        table.emplace(name, NamedColor{*lc, *dc, Color::pair(*lc, *dc)});
    }
    return table;
}

// Returned as a mutable reference so that a reload can assign to it.
std::map<std::string, NamedColor, std::less<>>& table() {
    static std::map<std::string, NamedColor, std::less<>> t = readTable();
    return t;
}

}  // namespace

std::optional<Color> Color::named(std::string_view name) {
    const auto& t = table();
    const auto it = t.find(name);
    if (it == t.end()) return std::nullopt;
    return it->second.color;
}

std::vector<std::string> namedColorNames() {
    std::vector<std::string> names;
    for (const auto& [name, value] : table()) names.push_back(name);
    return names;
}

void reloadNamedColors() { table() = readTable(); }

}  // namespace pemlark::ui
