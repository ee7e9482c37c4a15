#pragma once
/* Compact SVG reader with a plain C interface.
 *
 * nsvgParse reads a subset of SVG (basic shapes and paths as cubic bezier point lists, solid and
 * gradient paints, presentation attributes, style declarations and class rules, transforms,
 * groups, clip-path and mask definitions, defs and use references) into a document the caller
 * walks and frees with nsvgDelete. Matrices are [a, b, c, d, e, f] mapping (x, y) to
 * (a*x + c*y + e, b*x + d*y + f). Colours are 0xAABBGGRR. Identifiers hold at most 63 characters.
 * No shared mutable state: documents may be parsed on several threads at once. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum NSVGpaintType {
    NSVG_PAINT_NONE = 0,
    NSVG_PAINT_COLOR = 1,
    NSVG_PAINT_LINEAR_GRADIENT = 2,
    NSVG_PAINT_RADIAL_GRADIENT = 3,
};

enum NSVGspreadType { NSVG_SPREAD_PAD = 0, NSVG_SPREAD_REFLECT = 1, NSVG_SPREAD_REPEAT = 2 };
enum NSVGlineJoin { NSVG_JOIN_MITER = 0, NSVG_JOIN_ROUND = 1, NSVG_JOIN_BEVEL = 2 };
enum NSVGlineCap { NSVG_CAP_BUTT = 0, NSVG_CAP_ROUND = 1, NSVG_CAP_SQUARE = 2 };
enum NSVGfillRule { NSVG_FILLRULE_NONZERO = 0, NSVG_FILLRULE_EVENODD = 1 };

enum NSVGflags {
    NSVG_FLAGS_VISIBLE = 1,
    NSVG_FLAGS_CLIP_DEFINITION = 2, /* the shape belongs to a clip-path or mask definition */
    NSVG_FLAGS_CLIP_REFERENCE = 4,  /* the shape names a clip-path or mask */
};

enum NSVGchildType { NSVG_CHILD_SHAPE = 0, NSVG_CHILD_GROUP = 1 };

typedef struct NSVGcolorStop {
    uint32_t color;
    float offset;
} NSVGcolorStop;

typedef struct NSVGgradientPaint {
    float xform[6]; /* document pixels to the gradient's unit space */
    char spread;
    float fx, fy;   /* radial focal point divided by the radius */
    int32_t stopCount;
    NSVGcolorStop stops[]; /* stopCount entries, sorted by offset */
} NSVGgradientPaint;

typedef struct NSVGpaint {
    signed char type;
    union {
        uint32_t color;
        NSVGgradientPaint* gradient;
    };
} NSVGpaint;

typedef struct NSVGpath {
    float* pts;       /* x, y pairs: a start point, then control 1, control 2, end per segment */
    int32_t npts;     /* 1 + 3k, k >= 1 */
    signed char closed;
    float bounds[4];  /* min x, min y, max x, max y of the curves */
    struct NSVGpath* next;
} NSVGpath;

struct NSVGgroup;
struct NSVGgroupChildNode;

typedef struct NSVGshape {
    char id[64];
    NSVGpaint fill;
    NSVGpaint stroke;
    float opacity;
    float strokeWidth;
    float strokeDashOffset;
    float strokeDashArray[8];
    signed char strokeDashCount;
    signed char strokeLineJoin;
    signed char strokeLineCap;
    float miterLimit;
    signed char fillRule;
    unsigned char flags;
    float bounds[4];
    char fillGradient[64];
    char strokeGradient[64];
    float xform[6];      /* accumulated transform in the document's user space */
    float localXform[6]; /* the element's own transform */
    unsigned char isUseElement; /* 1: placeholder of a use whose target was not found */
    char useHref[64];
    char clipPathDefinitionId[64];
    char clipPathHref[64];
    struct NSVGgroupChildNode* groupChildNode; /* link in the parent group, or null */
    NSVGpath* paths;
    struct NSVGshape* next;
} NSVGshape;

typedef struct NSVGgroup {
    char id[64];
    float xform[6];
    float localXform[6];
    unsigned char isClipPath;
    struct NSVGgroupChildNode* children;
    struct NSVGgroupChildNode* childrenTail;
    struct NSVGgroup* next;
} NSVGgroup;

typedef struct NSVGgroupChildNode {
    signed char type; /* NSVG_CHILD_SHAPE or NSVG_CHILD_GROUP */
    union {
        NSVGshape* shape;
        NSVGgroup* group;
    };
    struct NSVGgroupChildNode* next;
    NSVGgroup* parentGroup;
} NSVGgroupChildNode;

typedef struct NSVGdocument {
    float width;
    float height;
    NSVGshape* shapes; /* every drawable shape outside defs, in document order */
    NSVGgroup* groups; /* every group outside defs, in start-tag order */
    /* 1 when a parse with limits stopped building because the shapes would pass them: the
     * document holds only a part, and shapeCount and pointCount are the shapes and points counted
     * up to the stop, one of them past its limit. 0 otherwise, with both counts zero. */
    signed char pastLimits;
    int64_t shapeCount;
    int64_t pointCount;
} NSVGdocument;

/* Bounds on what one parse builds into the document's shape list; zero leaves one unbounded. */
typedef struct NSVGlimits {
    int64_t maxShapes; /* shapes in the list */
    int64_t maxPoints; /* points of their paths */
} NSVGlimits;

/* Parses the zero-terminated text in place (the text is modified). units: the unit the result is
 * expressed in ("px"); dpi: dots per inch. Returns null only when memory runs out. */
NSVGdocument* nsvgParse(char* input, const char* units, float dpi);

/* As nsvgParse, but building stops as soon as the document would hold more shapes or points than
 * limits allow (null: no limits), before their memory is taken; the result is then marked
 * pastLimits. */
NSVGdocument* nsvgParseWithin(char* input, const char* units, float dpi, const NSVGlimits* limits);

/* Reads a whole file and parses it; null when it cannot be read. */
NSVGdocument* nsvgParseFromFile(const char* filename, const char* units, float dpi);

/* Frees a document and everything it owns; null does nothing. */
void nsvgDelete(NSVGdocument* document);

/* Copies one path (points, count, closed flag, bounds; next is null). Free the copy with
 * free(copy->pts) and free(copy). Null for a null path or when memory runs out. */
NSVGpath* nsvgDuplicatePath(NSVGpath* path);

#ifdef __cplusplus
}
#endif
