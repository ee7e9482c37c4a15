#pragma once
// Shared by the SvgParser+ files only: the parse state and the internal steps of one parse.
#include "engine/support/GradientStopReduction.hpp"
#include "engine/support/SvgParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pemlark::svg {

// A colour as the document stores it: 0x00BBGGRR.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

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

// Ownership. Document objects are C structures linked by raw pointers. Each is made by a make
// function below (null when memory runs out), held by its unique_ptr until it is linked into a
// list, and given back by the delete functions, which free a whole list from the given object.
void deletePaths(NSVGpath* path);
void deleteShapes(NSVGshape* shape);
void deleteGroups(NSVGgroup* group);
void deleteGradientPaint(NSVGgradientPaint* gradient);
void deleteDocument(NSVGdocument* document);

struct PathsDeleter {
    void operator()(NSVGpath* path) const { deletePaths(path); }
};
struct ShapesDeleter {
    void operator()(NSVGshape* shape) const { deleteShapes(shape); }
};
struct GroupsDeleter {
    void operator()(NSVGgroup* group) const { deleteGroups(group); }
};
struct GradientPaintDeleter {
    void operator()(NSVGgradientPaint* gradient) const { deleteGradientPaint(gradient); }
};
struct DocumentDeleter {
    void operator()(NSVGdocument* document) const { deleteDocument(document); }
};
using PathPtr = std::unique_ptr<NSVGpath, PathsDeleter>;
using ShapePtr = std::unique_ptr<NSVGshape, ShapesDeleter>;
using GroupPtr = std::unique_ptr<NSVGgroup, GroupsDeleter>;
using GradientPaintPtr = std::unique_ptr<NSVGgradientPaint, GradientPaintDeleter>;
using DocumentPtr = std::unique_ptr<NSVGdocument, DocumentDeleter>;

PathPtr makePath(int32_t npts);  // zeroed, with room for npts points
ShapePtr makeShape();            // zeroed
GroupPtr makeGroup();            // zeroed
std::unique_ptr<NSVGgroupChildNode> makeChildNode();  // zeroed
GradientPaintPtr makeGradientPaint(size_t stopCount);  // zeroed, with room for the stops
DocumentPtr makeDocument();                            // zeroed
PathPtr copyPath(const NSVGpath* path);                // next is null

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
    std::vector<RampStop> stops;  // kept in document order, sorted by offset before use; laid out as NSVGcolorStop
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

    // The path being built, x, y pairs, with room for ptsCapacity points. From malloc: realloc
    // grows a large buffer without holding the old and the new one at once.
    struct FreeDeleter {
        void operator()(float* block) const { std::free(block); }
    };
    std::unique_ptr<float[], FreeDeleter> pts;
    int32_t ptsCapacity = 0;
    int32_t npts = 0;
    NSVGpath* pendingPaths = nullptr;

    DocumentPtr document;

    // The limits of the parse (zero: none); the shapes of the document's list and their points,
    // as far as built; the points of the paths waiting for their shape.
    NSVGlimits limits = {};
    int64_t documentShapes = 0;
    int64_t documentPoints = 0;
    int64_t pendingPoints = 0;

    std::vector<NSVGclassRule> classRules;  // in document order
    std::vector<std::string> classBlocks;   // declaration texts
    std::unordered_map<std::string, std::vector<size_t>> rulesByClass;  // selector without dot
    size_t classBytesLeft = CLASS_BYTES_BUDGET;
    int styleNesting = 0;

    std::vector<NSVGgradientDefinition> gradients;  // in document order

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

// Whether a document's list of that many shapes and points passes the limits; when it does, the
// document is marked past them with these counts (the first counts that passed stay).
bool passesLimits(NSVGparseState* p, int64_t shapes, int64_t points);
// Whether the shape being read joins the document's list (definitions do not).
inline bool buildsIntoDocument(const NSVGparseState* p) {
    return !p->defsFlag || p->clipFlag;
}

// Text helpers.
inline bool isspace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool isdigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool isNumberStart(char c) {
    return c == '-' || c == '+' || c == '.' || isdigit(c);
}
void copyText(char* dst, size_t dstSize, const char* src, size_t maxChars);

// XML tokenizer. Handlers return false to end the parse early.
using StartElementFn = bool (*)(void* ud, const char* el, const char** attr);
using EndElementFn = void (*)(void* ud, const char* el);
using ContentFn = void (*)(void* ud, const char* s);
void parseXML(char* input, StartElementFn startElement, EndElementFn endElement,
                    ContentFn content, void* ud);

// Numbers, lengths, colours, transforms.
const char* parseNumber(const char* s, double* value);
double atof(const char* s);
NSVGcoordinate parseCoordinateRaw(const char* str);
uint8_t parseUnits(const char* units);
float convertToPixels(NSVGparseState* p, NSVGcoordinate c, float orig, float length);
float parseCoordinate(NSVGparseState* p, const char* str, float orig, float length);
uint32_t parseColor(const char* str);
bool parseColorName(const char* str, uint32_t* color);
void parseTransform(float* xform, const char* str);
int parseStrokeDashArray(NSVGparseState* p, const char* str, float* strokeDashArray);

// Matrices.
void xformIdentity(float* t);
void xformSetTranslation(float* t, float tx, float ty);
void xformSetScale(float* t, float sx, float sy);
void xformMultiply(float* t, const float* s);     // t = t followed by s
void xformPremultiply(float* t, const float* s);  // t = s followed by t
void xformInverse(float* inverse, const float* t);
void xformPoint(float* dx, float* dy, float x, float y, const float* t);
float getAverageScale(const float* t);

// Style frames and attributes.
NSVGstyleFrame* getAttr(NSVGparseState* p);
void pushAttr(NSVGparseState* p);
void popAttr(NSVGparseState* p);
float actualOrigX(NSVGparseState* p);
float actualOrigY(NSVGparseState* p);
float actualWidth(NSVGparseState* p);
float actualHeight(NSVGparseState* p);
float actualLength(NSVGparseState* p);
bool parseAttr(NSVGparseState* p, const char* name, const char* value);
void parseStyle(NSVGparseState* p, const char* str);
void parseAttribs(NSVGparseState* p, const char** attr);
void parseStyleSheet(NSVGparseState* p, const char* text);

// Elements.
bool startElement(void* ud, const char* el, const char** attr);
void endElement(void* ud, const char* el);
void content(void* ud, const char* s);
NSVGshape* addShape(NSVGparseState* p);

// Path building.
void resetPath(NSVGparseState* p);
void moveTo(NSVGparseState* p, float x, float y);
void lineTo(NSVGparseState* p, float x, float y);
void cubicBezTo(NSVGparseState* p, float cpx1, float cpy1, float cpx2, float cpy2, float x,
                      float y);
void addPath(NSVGparseState* p, bool closed);
void parsePath(NSVGparseState* p, const char* d);
void parsePoly(NSVGparseState* p, const char* points, bool closed);
void curveBounds(float* bounds, const float* curve);
void pathBounds(float* bounds, const float* pts, int32_t npts);
// The union of the paths' bounds; zero without paths.
void updateShapeBounds(NSVGshape* shape);

// Passes after the tokenizer.
void resolveUses(NSVGparseState* p);
void assignGradients(NSVGparseState* p);
void scaleToViewbox(NSVGparseState* p, const char* units);
void sanitize(NSVGparseState* p);

}  // namespace pemlark::svg
