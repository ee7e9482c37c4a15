#pragma once
// Shared by the SvgParser+ files only: the parse state and the internal steps of one parse.
#include "engine/support/SvgParser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pemlark::svg {

inline constexpr int MAX_ATTRIBS = 127;  // name/value pairs per tag
inline constexpr int MAX_FRAMES = 128;
inline constexpr int MAX_GROUPS = 128;
inline constexpr size_t ID_SIZE = 64;
inline constexpr int MAX_DASHES = 8;
inline constexpr int MAX_STYLE_NESTING = 8;  // style text naming "style" or "class" again
inline constexpr float KAPPA90 = 0.5522848f;
inline constexpr float PI = 3.1415927f;

// Work limits for what a small input can multiply: class rules applied, gradient stops copied
// into paints, shapes and points copied by use references, and the depth of use chains.
inline constexpr size_t CLASS_BYTES_BUDGET = size_t(64) << 20;
inline constexpr size_t STOP_COPY_BUDGET = size_t(4) << 20;
inline constexpr size_t USE_SHAPE_BUDGET = 250000;
inline constexpr size_t USE_POINT_BUDGET = size_t(16) << 20;
inline constexpr int MAX_USE_CHAIN = 32;

inline constexpr signed char PAINT_PENDING = -1;  // waits for its gradient

enum Units : uint8_t { UNITS_USER, UNITS_PX, UNITS_PT, UNITS_PC, UNITS_MM, UNITS_CM, UNITS_IN,
                       UNITS_PERCENT, UNITS_EM, UNITS_EX };
enum PaintKind : uint8_t { PAINT_KIND_NONE = 0, PAINT_KIND_COLOR = 1, PAINT_KIND_GRADIENT = 2 };
enum Align : uint8_t { ALIGN_MIN = 0, ALIGN_MID = 1, ALIGN_MAX = 2 };
enum AlignMode : uint8_t { ALIGN_NONE = 0, ALIGN_MEET = 1, ALIGN_SLICE = 2 };
enum GradientUnits : uint8_t { USER_SPACE = 0, OBJECT_SPACE = 1 };

struct NSVGcoordinate {
    float value = 0;
    uint8_t units = UNITS_USER;
};

// The inherited presentation state.
struct NSVGstyleFrame {
    char id[ID_SIZE];
    float xform[6];
    float localXform[6];
    uint32_t fillColor;
    uint32_t strokeColor;
    float opacity;
    float fillPaintOpacity;
    float strokePaintOpacity;
    char fillGradient[ID_SIZE];
    char strokeGradient[ID_SIZE];
    float strokeWidth;
    float strokeDashOffset;
    float strokeDashArray[MAX_DASHES];
    int32_t strokeDashCount;
    int8_t strokeLineJoin;
    int8_t strokeLineCap;
    float miterLimit;
    int8_t fillRule;
    float fontSize;
    uint32_t gradientStopColor;
    float gradientStopOpacity;
    float gradientStopOffset;
    uint8_t fillKind;
    uint8_t strokeKind;
    uint8_t visible;
    uint8_t clipPathSet;
    char clipPathHref[ID_SIZE];
};

struct NSVGgradientDefinition {
    char id[ID_SIZE];
    char href[ID_SIZE];
    int32_t type;  // NSVG_PAINT_LINEAR_GRADIENT or NSVG_PAINT_RADIAL_GRADIENT
    // x1/cx, y1/cy, x2/r, y2/fx, fy
    NSVGcoordinate geometry[5];
    uint8_t spread;
    uint8_t gradientUnits;
    float xform[6];
    std::vector<NSVGcolorStop> stops;  // kept in document order, sorted by offset before use
    NSVGgradientDefinition* next;
};

struct NSVGclassRule {
    std::string selector;  // with its leading dot
    int block = -1;        // index of its declaration text; -1 while its block is not closed
};

struct GroupEntry {
    NSVGgroup* group = nullptr;
    bool isClip = false;
    bool inDefs = false;
};

struct NSVGparseState {
    NSVGparseState();
    ~NSVGparseState();
    NSVGparseState(const NSVGparseState&) = delete;
    NSVGparseState& operator=(const NSVGparseState&) = delete;

    NSVGstyleFrame frames[MAX_FRAMES];
    int frameTop = 0;

    float* pts = nullptr;  // the path being built, x, y pairs
    int32_t npts = 0;
    int32_t cpts = 0;      // capacity in points
    NSVGpath* pendingPaths = nullptr;

    NSVGdocument* document = nullptr;

    std::vector<NSVGclassRule> classRules;  // in document order
    std::vector<std::string> classBlocks;   // declaration texts
    std::unordered_map<std::string, std::vector<size_t>> rulesByClass;  // selector without dot
    size_t classBytesLeft = CLASS_BYTES_BUDGET;
    int styleNesting = 0;

    NSVGgradientDefinition* gradients = nullptr;  // newest first

    NSVGshape* shapesTail = nullptr;
    NSVGshape* defShapes = nullptr;
    NSVGshape* defShapesTail = nullptr;
    NSVGgroup* groupsTail = nullptr;
    NSVGgroup* defGroups = nullptr;
    NSVGgroup* defGroupsTail = nullptr;
    NSVGshape* replacedUses = nullptr;
    NSVGshape* replacedUsesTail = nullptr;

    GroupEntry groupStack[MAX_GROUPS];
    int groupTop = -1;

    float viewMinx = 0, viewMiny = 0, viewWidth = 0, viewHeight = 0;
    uint8_t alignX = ALIGN_MIN, alignY = ALIGN_MIN, alignType = ALIGN_NONE;
    float dpi = 96;

    bool defsFlag = false;
    bool styleFlag = false;
    bool clipFlag = false;
    char clipId[ID_SIZE] = {};
    int ignoredClipDepth = 0;  // clipPath or mask starts ignored inside an open definition
};

// Text helpers.
inline bool nsvg__isspace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool nsvg__isdigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool nsvg__isNumberStart(char c) {
    return c == '-' || c == '+' || c == '.' || nsvg__isdigit(c);
}
void nsvg__copyText(char* dst, size_t dstSize, const char* src, size_t maxChars);

// XML tokenizer. Handlers return false to end the parse early.
using StartElementFn = bool (*)(void* ud, const char* el, const char** attr);
using EndElementFn = void (*)(void* ud, const char* el);
using ContentFn = void (*)(void* ud, const char* s);
void nsvg__parseXML(char* input, StartElementFn startElement, EndElementFn endElement,
                    ContentFn content, void* ud);

// Numbers, lengths, colours, transforms.
const char* nsvg__parseNumber(const char* s, double* value);
double nsvg__atof(const char* s);
NSVGcoordinate nsvg__parseCoordinateRaw(const char* str);
uint8_t nsvg__parseUnits(const char* units);
float nsvg__convertToPixels(NSVGparseState* p, NSVGcoordinate c, float orig, float length);
float nsvg__parseCoordinate(NSVGparseState* p, const char* str, float orig, float length);
uint32_t nsvg__parseColor(const char* str);
bool nsvg__parseColorName(const char* str, uint32_t* color);
void nsvg__parseTransform(float* xform, const char* str);
int nsvg__parseStrokeDashArray(NSVGparseState* p, const char* str, float* strokeDashArray);

// Matrices.
void nsvg__xformIdentity(float* t);
void nsvg__xformSetTranslation(float* t, float tx, float ty);
void nsvg__xformSetScale(float* t, float sx, float sy);
void nsvg__xformMultiply(float* t, const float* s);     // t = t followed by s
void nsvg__xformPremultiply(float* t, const float* s);  // t = s followed by t
void nsvg__xformInverse(float* inverse, const float* t);
void nsvg__xformPoint(float* dx, float* dy, float x, float y, const float* t);
float nsvg__getAverageScale(const float* t);

// Style frames and attributes.
NSVGstyleFrame* nsvg__getAttr(NSVGparseState* p);
void nsvg__pushAttr(NSVGparseState* p);
void nsvg__popAttr(NSVGparseState* p);
float nsvg__actualOrigX(NSVGparseState* p);
float nsvg__actualOrigY(NSVGparseState* p);
float nsvg__actualWidth(NSVGparseState* p);
float nsvg__actualHeight(NSVGparseState* p);
float nsvg__actualLength(NSVGparseState* p);
bool nsvg__parseAttr(NSVGparseState* p, const char* name, const char* value);
void nsvg__parseStyle(NSVGparseState* p, const char* str);
void nsvg__parseAttribs(NSVGparseState* p, const char** attr);
void nsvg__parseStyleSheet(NSVGparseState* p, const char* text);

// Elements.
bool nsvg__startElement(void* ud, const char* el, const char** attr);
void nsvg__endElement(void* ud, const char* el);
void nsvg__content(void* ud, const char* s);
NSVGshape* nsvg__addShape(NSVGparseState* p);

// Path building.
void nsvg__resetPath(NSVGparseState* p);
void nsvg__moveTo(NSVGparseState* p, float x, float y);
void nsvg__lineTo(NSVGparseState* p, float x, float y);
void nsvg__cubicBezTo(NSVGparseState* p, float cpx1, float cpy1, float cpx2, float cpy2, float x,
                      float y);
void nsvg__addPath(NSVGparseState* p, bool closed);
void nsvg__parsePath(NSVGparseState* p, const char* d);
void nsvg__parsePoly(NSVGparseState* p, const char* points, bool closed);
void nsvg__curveBounds(float* bounds, const float* curve);
void nsvg__pathBounds(float* bounds, const float* pts, int32_t npts);

// Passes after the tokenizer.
void nsvg__resolveUses(NSVGparseState* p);
void nsvg__assignGradients(NSVGparseState* p);
void nsvg__scaleToViewbox(NSVGparseState* p, const char* units);
void nsvg__sanitize(NSVGparseState* p);

// Ownership.
NSVGpath* nsvg__copyPath(const NSVGpath* path);
void nsvg__deletePaths(NSVGpath* path);
void nsvg__deleteShapes(NSVGshape* shape);
void nsvg__deleteGroups(NSVGgroup* group);

}  // namespace pemlark::svg
