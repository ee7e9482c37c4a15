// SVG parser: the style frame stack, presentation attributes, style declarations and class rules.
#include "engine/support/SvgParser+Private.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pemlark::svg {

// Maintains the stack of inherited style frames and writes attribute and declaration values into
// its top frame. Attribute lists and style text are both broken into name/value pairs that end in
// parseAttr, which converts one value and stores it in the current frame. Style sheet text takes a
// separate path: its class rules are stored in the parse state, and a class attribute later feeds
// their declarations back through the style path. A rule therefore only affects class attributes
// parsed after its block was closed. That loop can re-enter itself, so it is bounded by a nesting
// counter and a byte budget held in the parse state.
NSVGstyleFrame* getAttr(NSVGparseState* p) {
    return &p->frames[p->frameTop];
}

void pushAttr(NSVGparseState* p) {
    if (p->frameTop >= MAX_FRAMES - 1)
        return;
    // The whole frame is copied, so a child starts with every inherited value, including the
    // accumulated xform. Only id and localXform belong to a single element and are reset below.
    p->frames[p->frameTop + 1] = p->frames[p->frameTop];
    ++p->frameTop;
    NSVGstyleFrame* attr = getAttr(p);
    attr->id[0] = 0;
    xformIdentity(attr->localXform);
}

void popAttr(NSVGparseState* p) {
    // Frame 0 stays in place even on a surplus pop, so getAttr has a valid frame to return.
    if (p->frameTop > 0)
        --p->frameTop;
}

float actualOrigX(NSVGparseState* p) {
    return p->viewMinx;
}

float actualOrigY(NSVGparseState* p) {
    return p->viewMiny;
}

float actualWidth(NSVGparseState* p) {
    return p->viewWidth;
}

float actualHeight(NSVGparseState* p) {
    return p->viewHeight;
}

float actualLength(NSVGparseState* p) {
    const float w = actualWidth(p), h = actualHeight(p);
    // Reference length for values tied to neither axis: the diagonal divided by the square root of
    // 2. A 300 by 400 view gives 500 / 1.4142135, about 353.6; a square view gives its side.
    return std::sqrt(w * w + h * h) / 1.4142135f;
}

namespace {

float parseOpacity(const char* str) {
    const float v = float(atof(str));
    return std::clamp(v, 0.0f, 1.0f);
}

float parseMiterLimit(const char* str) {
    return std::max(0.0f, float(atof(str)));
}

int8_t parseLineCap(const char* str) {
    if (std::strcmp(str, "round") == 0)
        return NSVG_CAP_ROUND;
    if (std::strcmp(str, "square") == 0)
        return NSVG_CAP_SQUARE;
    // Unknown text selects the default too, replacing whatever cap the frame inherited.
    return NSVG_CAP_BUTT;
}

int8_t parseLineJoin(const char* str) {
    if (std::strcmp(str, "round") == 0)
        return NSVG_JOIN_ROUND;
    if (std::strcmp(str, "bevel") == 0)
        return NSVG_JOIN_BEVEL;
    return NSVG_JOIN_MITER;
}

int8_t parseFillRule(const char* str) {
    return std::strcmp(str, "evenodd") == 0 ? NSVG_FILLRULE_EVENODD : NSVG_FILLRULE_NONZERO;
}

bool isUrl(const char* str) {
    return std::strncmp(str, "url(", 4) == 0;
}

// The id named by url(#id): up to ')' or the end, at most 63 characters.
void parseUrl(char* id, const char* str) {
    // Skips the four characters of "url(", so callers must have checked isUrl first.
    const char* s = str + 4;
    if (*s == '#')
        ++s;
    size_t n = 0;
    while (n < ID_SIZE - 1 && s[n] && s[n] != ')')
        ++n;
    std::memcpy(id, s, n);
    id[n] = 0;
}

// Writes only the field that belongs to the new kind. After url(#a) and then a plain colour,
// gradient still holds "a", so the kind says which field counts.
void parsePaint(const char* value, uint8_t* kind, char* gradient, uint32_t* color) {
    if (std::strcmp(value, "none") == 0) {
        *kind = PAINT_KIND_NONE;
    } else if (isUrl(value)) {
        *kind = PAINT_KIND_GRADIENT;
        parseUrl(gradient, value);
    } else {
        *kind = PAINT_KIND_COLOR;
        *color = parseColor(value);
    }
}

// Applies the declarations of every rule of the class, newest rule first. Each application is
// charged against the class budget, so a few rules cannot be multiplied into endless work.
void applyClass(NSVGparseState* p, const char* value) {
    auto found = p->rulesByClass.find(std::string(value));
    if (found == p->rulesByClass.end())
        return;
    // These references stay valid across the parseStyle call below, because that path only reads
    // the rules and blocks; parseStyleSheet is what adds them.
    const std::vector<size_t>& rules = found->second;
    for (auto index = rules.rbegin(); index != rules.rend(); ++index) {
        const NSVGclassRule& rule = p->classRules[*index];
        const std::string* declarations =
            rule.block >= 0 ? &p->classBlocks[size_t(rule.block)] : nullptr;
        // The extra 1 makes rules without text cost something as well: 20 bytes of declarations
        // cost 21, an unclosed rule 1.
        const size_t cost = 1 + (declarations ? declarations->size() : 0);
        if (cost > p->classBytesLeft) {
            // Emptying the budget stops all later class rules too, even short ones, since each
            // costs at least 1.
            p->classBytesLeft = 0;
            return;
        }
        p->classBytesLeft -= cost;
        if (declarations)
            parseStyle(p, declarations->c_str());
    }
}

}  // namespace

// Returns false only for an unknown name, which leaves the frame untouched. A known name gives
// true even if its value changed nothing.
bool parseAttr(NSVGparseState* p, const char* name, const char* value) {
    NSVGstyleFrame* attr = getAttr(p);
    if (std::strcmp(name, "style") == 0) {
        parseStyle(p, value);
    } else if (std::strcmp(name, "display") == 0) {
        // Only hiding is acted on, so another display value in a child cannot undo the 0 copied
        // from its parent's frame.
        if (std::strcmp(value, "none") == 0)
            attr->visible = 0;
    } else if (std::strcmp(name, "fill") == 0) {
        parsePaint(value, &attr->fillKind, attr->fillGradient, &attr->fillColor);
    } else if (std::strcmp(name, "opacity") == 0) {
        attr->opacity = parseOpacity(value);
    } else if (std::strcmp(name, "fill-opacity") == 0) {
        attr->fillPaintOpacity = parseOpacity(value);
    } else if (std::strcmp(name, "stroke") == 0) {
        parsePaint(value, &attr->strokeKind, attr->strokeGradient, &attr->strokeColor);
    } else if (std::strcmp(name, "stroke-width") == 0) {
        attr->strokeWidth = parseCoordinate(p, value, 0.0f, actualLength(p));
    } else if (std::strcmp(name, "stroke-dasharray") == 0) {
        attr->strokeDashCount = parseStrokeDashArray(p, value, attr->strokeDashArray);
    } else if (std::strcmp(name, "stroke-dashoffset") == 0) {
        attr->strokeDashOffset = parseCoordinate(p, value, 0.0f, actualLength(p));
    } else if (std::strcmp(name, "stroke-opacity") == 0) {
        attr->strokePaintOpacity = parseOpacity(value);
    } else if (std::strcmp(name, "stroke-linecap") == 0) {
        attr->strokeLineCap = parseLineCap(value);
    } else if (std::strcmp(name, "stroke-linejoin") == 0) {
        attr->strokeLineJoin = parseLineJoin(value);
    } else if (std::strcmp(name, "stroke-miterlimit") == 0) {
        attr->miterLimit = parseMiterLimit(value);
    } else if (std::strcmp(name, "fill-rule") == 0) {
        attr->fillRule = parseFillRule(value);
    } else if (std::strcmp(name, "font-size") == 0) {
        attr->fontSize = parseCoordinate(p, value, 0.0f, actualLength(p));
    } else if (std::strcmp(name, "transform") == 0) {
        float xform[6];
        parseTransform(xform, value);
        std::memcpy(attr->localXform, xform, sizeof(xform));
        // The element's own transform must act before the inherited one. With translate(10,0)
        // inside scale(2), x = 1 becomes 11 and then 22.
        xformPremultiply(attr->xform, xform);
    } else if (std::strcmp(name, "stop-color") == 0) {
        attr->gradientStopColor = parseColor(value);
    } else if (std::strcmp(name, "stop-opacity") == 0) {
        attr->gradientStopOpacity = parseOpacity(value);
    } else if (std::strcmp(name, "offset") == 0) {
        // With origin 0 and length 1, a percentage becomes a fraction: 50% gives 0.5.
        attr->gradientStopOffset = parseCoordinate(p, value, 0.0f, 1.0f);
    } else if (std::strcmp(name, "id") == 0) {
        copyText(attr->id, ID_SIZE, value, ID_SIZE - 1);
    } else if (std::strcmp(name, "class") == 0) {
        applyClass(p, value);
    } else if (std::strcmp(name, "clip-path") == 0 || std::strcmp(name, "mask") == 0) {
        // clip-path and mask share one slot, so the later one replaces the earlier. "none" drops
        // an inherited reference; a value that is neither "none" nor a url keeps it.
        if (std::strcmp(value, "none") == 0) {
            attr->clipPathSet = 0;
            attr->clipPathHref[0] = 0;
        } else if (isUrl(value)) {
            attr->clipPathSet = 1;
            parseUrl(attr->clipPathHref, value);
        }
    } else {
        return false;
    }
    return true;
}

namespace {

constexpr size_t DECLARATION_PART_SIZE = 512;

bool isStyleSpace(char c) {
    return isspace(c) || c == ';';
}

// One "name: value" declaration between start and end.
void parseDeclaration(NSVGparseState* p, const char* start, const char* end) {
    // Splits at the first colon, so the value may contain more of them. Without a colon the whole
    // text is the name and the value is empty.
    const char* colon = start;
    while (colon < end && *colon != ':')
        ++colon;
    const char* nameEnd = colon;
    while (nameEnd > start && isspace(nameEnd[-1]))
        --nameEnd;
    const char* value = colon < end ? colon + 1 : end;
    while (value < end && isspace(*value))
        ++value;

    char name[DECLARATION_PART_SIZE];
    char val[DECLARATION_PART_SIZE];
    // Longer parts are cut to 511 characters, leaving room for the terminator.
    const size_t nameLength = std::min(size_t(nameEnd - start), DECLARATION_PART_SIZE - 1);
    const size_t valueLength = std::min(size_t(end - value), DECLARATION_PART_SIZE - 1);
    if (nameLength == 0)
        return;
    std::memcpy(name, start, nameLength);
    name[nameLength] = 0;
    std::memcpy(val, value, valueLength);
    val[valueLength] = 0;
    parseAttr(p, name, val);
}

}  // namespace

void parseStyle(NSVGparseState* p, const char* str) {
    // Declarations may name "style" or "class" again; a few levels are plenty.
    if (p->styleNesting >= MAX_STYLE_NESTING)
        return;
    // Counted in the parse state because the recursion runs through parseAttr and applyClass. A
    // rule whose text names its own class ends here after eight levels.
    ++p->styleNesting;
    while (*str) {
        while (*str && isStyleSpace(*str))
            ++str;
        const char* start = str;
        while (*str && *str != ';')
            ++str;
        const char* end = str;
        while (end > start && isStyleSpace(end[-1]))
            --end;
        if (end > start)
            parseDeclaration(p, start, end);
        // Steps over the ';' but never past the terminating zero.
        if (*str)
            ++str;
    }
    --p->styleNesting;
}

void parseAttribs(NSVGparseState* p, const char** attr) {
    // The list alternates names and values and ends at a null name.
    for (int i = 0; attr[i]; i += 2) {
        if (std::strcmp(attr[i], "style") == 0)
            parseStyle(p, attr[i + 1]);
        else
            parseAttr(p, attr[i], attr[i + 1]);
    }
}

// Scans character data as a style sheet: every selector starting with '.' up to the first
// whitespace, '{' or ',' becomes a class rule; a closing '}' hands the block's text to the rules
// made since the previous '}'.
void parseStyleSheet(NSVGparseState* p, const char* text) {
    // Trace of ".a,.b{fill:red}": the comma closes .a and returns to BETWEEN, the brace closes .b
    // and enters BLOCK, and '}' gives both rules the one text "fill:red".
    enum State { BETWEEN, SELECTOR, BLOCK };
    State state = BETWEEN;
    const char* selector = nullptr;
    const char* declarations = nullptr;
    // Starts after the rules of earlier calls, so a block closed here cannot change them.
    size_t firstOpenRule = p->classRules.size();

    for (const char* s = text; *s; ++s) {
        const char c = *s;
        const bool separator = isspace(c) || c == '{' || c == ',';
        if (state == BETWEEN || state == SELECTOR) {
            if (!separator) {
                if (state == BETWEEN) {
                    selector = s;
                    state = SELECTOR;
                }
                continue;
            }
            if (state == SELECTOR) {
                // Other selectors make no rule but still move the state on, so their blocks are
                // skipped like any other.
                if (selector[0] == '.') {
                    NSVGclassRule rule;
                    rule.selector.assign(selector, size_t(s - selector));
                    // The index is the size before the push below, so the two lines must keep this
                    // order.
                    p->rulesByClass[rule.selector.substr(1)].push_back(p->classRules.size());
                    p->classRules.push_back(std::move(rule));
                }
                state = c == ',' ? BETWEEN : BLOCK;
                if (c == '{')
                    declarations = s + 1;
            }
            continue;
        }
        // Reached when whitespace ended the selector, as in ".a {", where BLOCK began before the
        // brace.
        if (c == '{') {
            declarations = s + 1;
        } else if (c == '}') {
            // A '}' without an opening brace, or a block without class selectors, stores no text.
            if (declarations && firstOpenRule < p->classRules.size()) {
                // The rules of one block share one copy of its text.
                const int block = int(p->classBlocks.size());
                p->classBlocks.emplace_back(declarations, size_t(s - declarations));
                for (size_t i = firstOpenRule; i < p->classRules.size(); ++i)
                    p->classRules[i].block = block;
            }
            firstOpenRule = p->classRules.size();
            declarations = nullptr;
            state = BETWEEN;
        }
    }
}

}  // namespace pemlark::svg
