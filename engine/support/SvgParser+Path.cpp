// SVG parser: the point buffer, finished paths with exact bounds, path data and arcs.
#include "engine/support/SvgParser+Private.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pemlark::svg {

namespace {

// Doubling from 8 reaches this power of two exactly, so the capacity computed in reservePoints
// cannot overflow 32 bits.
constexpr int32_t MAX_POINTS = int32_t(1) << 28;
// The longest command, an arc, takes seven arguments, so a full set always fits.
constexpr int MAX_PATH_ARGS = 10;

// Makes room for extra points; false when the buffer cannot grow (the points are dropped).
// Points that would take a document past its limits are dropped too.
bool reservePoints(NSVGparseState* p, int32_t extra) {
    // The total covers points already in the document, those of finished paths waiting for their
    // shape, those in the buffer and the new ones. The shape under construction is counted as one
    // more below.
    const int64_t points = p->documentPoints + p->pendingPoints + p->npts + extra;
    if (buildsIntoDocument(p) && p->limits.maxPoints > 0 && points > p->limits.maxPoints &&
        passesLimits(p, p->documentShapes + 1, points))
        return false;
    const int32_t held = p->ptsCapacity;
    if (p->npts + extra <= held)
        return true;
    if (p->npts + extra > MAX_POINTS)
        return false;
    int32_t capacity = held > 0 ? held : 8;
    while (capacity < p->npts + extra)
        capacity *= 2;
    // On failure realloc leaves the old block valid and still owned by the parser. On success the
    // old pointer is dead, so it is released without being freed before the new one is stored; a
    // plain reset would free it a second time.
    void* grown = std::realloc(p->pts.get(), size_t(capacity) * 2 * sizeof(float));
    if (!grown)
        return false;
    (void)p->pts.release();
    p->pts.reset(static_cast<float*>(grown));
    p->ptsCapacity = capacity;
    return true;
}

// Does not check for room: reservePoints must have succeeded for the point first.
void addPoint(NSVGparseState* p, float x, float y) {
    p->pts[p->npts * 2 + 0] = x;
    p->pts[p->npts * 2 + 1] = y;
    ++p->npts;
}

bool inBounds(const float* pt, const float* bounds) {
    return pt[0] >= bounds[0] && pt[0] <= bounds[2] && pt[1] >= bounds[1] && pt[1] <= bounds[3];
}

double evalBezier(double t, double p0, double p1, double p2, double p3) {
    const double it = 1.0 - t;
    return it * it * it * p0 + 3.0 * it * it * t * p1 + 3.0 * it * t * t * p2 + t * t * t * p3;
}

}  // namespace

void resetPath(NSVGparseState* p) {
    // Only the count is cleared, so the allocated buffer is reused by the next path.
    p->npts = 0;
}

// Discards whatever is in the buffer, so a path worth keeping must go through addPath first. If no
// room can be had the buffer stays empty, and the drawing functions then do nothing until the next
// successful move.
void moveTo(NSVGparseState* p, float x, float y) {
    p->npts = 0;
    if (reservePoints(p, 1))
        addPoint(p, x, y);
}

// Stores the line as a cubic with its control points at the thirds: from (0, 0) to (9, 0) they are
// (3, 0) and (6, 0). This way the buffer holds nothing but cubics.
void lineTo(NSVGparseState* p, float x, float y) {
    if (p->npts == 0)
        return;
    const float px = p->pts[(p->npts - 1) * 2 + 0];
    const float py = p->pts[(p->npts - 1) * 2 + 1];
    const float dx = x - px, dy = y - py;
    cubicBezTo(p, px + dx / 3.0f, py + dy / 3.0f, x - dx / 3.0f, y - dy / 3.0f, x, y);
}

void cubicBezTo(NSVGparseState* p, float cpx1, float cpy1, float cpx2, float cpy2, float x,
                      float y) {
    // Room for all three points is reserved at once, so a curve is added whole or not at all and
    // the count stays at one plus a multiple of three.
    if (p->npts == 0 || !reservePoints(p, 3))
        return;
    addPoint(p, cpx1, cpy1);
    addPoint(p, cpx2, cpy2);
    addPoint(p, x, y);
}

void curveBounds(float* bounds, const float* curve) {
    const float* v0 = &curve[0];
    const float* v1 = &curve[2];
    const float* v2 = &curve[4];
    const float* v3 = &curve[6];
    bounds[0] = std::fmin(v0[0], v3[0]);
    bounds[1] = std::fmin(v0[1], v3[1]);
    bounds[2] = std::fmax(v0[0], v3[0]);
    bounds[3] = std::fmax(v0[1], v3[1]);
    // A cubic never leaves the hull of its four points, so with both control points inside the box
    // of the end points that box is already exact.
    if (inBounds(v1, bounds) && inBounds(v2, bounds))
        return;
    for (int i = 0; i < 2; ++i) {
        const double p0 = v0[i], p1 = v1[i], p2 = v2[i], p3 = v3[i];
        // Coefficients of the derivative, whose roots are the turning points on this axis. For 0,
        // 4, 4, 0 they are 0, -24 and 12, which gives t = 0.5 and a value of 3: the curve does not
        // reach its control points.
        const double a = -3.0 * p0 + 9.0 * p1 - 9.0 * p2 + 3.0 * p3;
        const double b = 6.0 * p0 - 12.0 * p1 + 6.0 * p2;
        const double c = 3.0 * p1 - 3.0 * p0;
        double roots[2];
        int count = 0;
        // Without a quadratic term the derivative is a line with one root, or a constant with
        // none; dividing by a here would blow up.
        if (std::fabs(a) < 1e-12) {
            if (std::fabs(b) > 1e-12)
                roots[count++] = -c / b;
        } else {
            const double d = b * b - 4.0 * c * a;
            if (d > 1e-12) {
                roots[count++] = (-b + std::sqrt(d)) / (2.0 * a);
                roots[count++] = (-b - std::sqrt(d)) / (2.0 * a);
            }
        }
        for (int j = 0; j < count; ++j) {
            // Only turning points strictly inside the curve count; the end points are in the box
            // already.
            if (roots[j] > 1e-12 && roots[j] < 1.0 - 1e-12) {
                const float v = float(evalBezier(roots[j], p0, p1, p2, p3));
                bounds[i] = std::fmin(bounds[i], v);
                bounds[2 + i] = std::fmax(bounds[2 + i], v);
            }
        }
    }
}

// Leaves the output untouched when there are fewer than four points, so the caller has to make
// sure there is at least one curve.
void pathBounds(float* bounds, const float* pts, int32_t npts) {
    for (int32_t i = 0; i + 3 < npts; i += 3) {
        float curve[4];
        curveBounds(curve, &pts[i * 2]);
        if (i == 0) {
            std::memcpy(bounds, curve, sizeof(curve));
        } else {
            bounds[0] = std::fmin(bounds[0], curve[0]);
            bounds[1] = std::fmin(bounds[1], curve[1]);
            bounds[2] = std::fmax(bounds[2], curve[2]);
            bounds[3] = std::fmax(bounds[3], curve[3]);
        }
    }
}

// Turns the buffer into a finished path and puts it at the head of the pending list, so that list
// runs newest first. The buffer keeps its points afterwards, untransformed; starting over is up to
// the caller.
void addPath(NSVGparseState* p, bool closed) {
    if (p->npts < 4 || p->document->pastLimits)
        return;
    // The closing line is added even if the last point already equals the first, so seven points
    // become ten.
    if (closed)
        lineTo(p, p->pts[0], p->pts[1]);
    // One start point plus three per curve: 4, 7 or 10 points pass, anything else is not a chain
    // of whole cubics.
    if ((p->npts - 1) % 3 != 0)
        return;

    PathPtr path = makePath(p->npts);
    if (!path)
        return;
    // The current transform is baked into the stored points here, so the bounds below are in
    // transformed coordinates too.
    const float* xform = getAttr(p)->xform;
    for (int32_t i = 0; i < p->npts; ++i) {
        float* out = &path->pts[i * 2];
        xformPoint(&out[0], &out[1], p->pts[i * 2], p->pts[i * 2 + 1], xform);
        if (!std::isfinite(out[0]) || !std::isfinite(out[1])) {
            // Coordinates beyond the float range make degenerate geometry: no path.
            return;
        }
    }
    path->closed = closed ? 1 : 0;
    pathBounds(path->bounds, path->pts, path->npts);
    path->next = p->pendingPaths;
    // Counted only after every point has proved finite, so a rejected path, which is freed on the
    // early return, does not use up the point limit.
    p->pendingPoints += path->npts;
    p->pendingPaths = path.release();
}

// Path data -----------------------------------------------------------------------------------

namespace {

// The value is meaningful only for a number and the command only for a command; other kinds leave
// both as they were.
struct PathItem {
    enum Kind { END, NUMBER, COMMAND } kind = END;
    double value = 0;
    char command = 0;
};

// Whitespace and commas separate items. An arc flag is a single '0' or '1', even when digits
// follow directly.
const char* nextPathItem(const char* s, PathItem& item, bool flag) {
    while (*s && (isspace(*s) || *s == ','))
        ++s;
    if (!*s) {
        item.kind = PathItem::END;
        return s;
    }
    // In "a5 5 0 0110 10" the text "0110" has to be read as flag 0, flag 1 and the number 10. Any
    // other character at a flag position is read as an ordinary item.
    if (flag && (*s == '0' || *s == '1')) {
        item.kind = PathItem::NUMBER;
        item.value = *s - '0';
        return s + 1;
    }
    if (isNumberStart(*s)) {
        item.kind = PathItem::NUMBER;
        return parseNumber(s, &item.value);
    }
    item.kind = PathItem::COMMAND;
    item.command = *s;
    return s + 1;
}

// Zero marks a command that takes no arguments, while -1 marks a letter that is not a path
// command; parsePath relies on the difference.
int argsPerElement(char cmd) {
    switch (cmd) {
    case 'v': case 'V':
    case 'h': case 'H': return 1;
    case 'm': case 'M':
    case 'l': case 'L':
    case 't': case 'T': return 2;
    case 'q': case 'Q':
    case 's': case 'S': return 4;
    case 'c': case 'C': return 6;
    case 'a': case 'A': return 7;
    case 'z': case 'Z': return 0;
    default: return -1;
    }
}

float vecmag(float x, float y) {
    return std::sqrt(x * x + y * y);
}

float vecrat(float ux, float uy, float vx, float vy) {
    return (ux * vx + uy * vy) / (vecmag(ux, uy) * vecmag(vx, vy));
}

// Signed angle from u to v, with the sign taken from the cross product: (1, 0) to (0, 1) gives
// plus a quarter turn. Rounding can push the cosine slightly past 1, where acos would return NaN,
// hence the clamping. A zero vector still gives NaN, which pathArcTo checks for.
float vecang(float ux, float uy, float vx, float vy) {
    float r = vecrat(ux, uy, vx, vy);
    if (r < -1.0f)
        r = -1.0f;
    if (r > 1.0f)
        r = 1.0f;
    return (ux * vy < uy * vx ? -1.0f : 1.0f) * std::acos(r);
}

// Kept apart from the point buffer, in untransformed coordinates. Commands without a control point
// set the second pair to the current point, so that a smooth curve after them reflects onto the
// current point itself.
struct Cursor {
    float cpx = 0, cpy = 0;    // current point
    float cpx2 = 0, cpy2 = 0;  // last control point
};

// Works out the ellipse's centre and angles from its end points, then emits one cubic per slice.
// Whenever that cannot be done, it draws a straight line to the end point, so the path stays
// connected.
void pathArcTo(NSVGparseState* p, Cursor& c, const float* args, bool rel) {
    float rx = std::fabs(args[0]);
    float ry = std::fabs(args[1]);
    const float rotx = args[2] / 180.0f * PI;
    const bool fa = std::fabs(args[3]) > 1e-6f;
    const bool fs = std::fabs(args[4]) > 1e-6f;
    const float x1 = c.cpx, y1 = c.cpy;
    const float x2 = rel ? c.cpx + args[5] : args[5];
    const float y2 = rel ? c.cpy + args[6] : args[6];
    auto straight = [&] {
        lineTo(p, x2, y2);
        c.cpx = x2;
        c.cpy = y2;
    };

    float dx = x1 - x2, dy = y1 - y2;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < 1e-6f || rx < 1e-6f || ry < 1e-6f) {
        straight();
        return;
    }
    const float sinrx = std::sin(rotx), cosrx = std::cos(rotx);

    // Centre parametrisation of the endpoint form.
    const float x1p = cosrx * dx / 2.0f + sinrx * dy / 2.0f;
    const float y1p = -sinrx * dx / 2.0f + cosrx * dy / 2.0f;
    // Above 1 the radii are too small to span the end points and are scaled up until they just do.
    // With both radii 1 and end points 4 apart, lambda is 4, its root is 2, and both radii become
    // 2.
    float lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1) {
        lambda = std::sqrt(lambda);
        rx *= lambda;
        ry *= lambda;
    }
    float sa = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const float sb = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After such scaling the exact value is zero, and rounding may leave it slightly negative,
    // which the square root cannot take.
    if (sa < 0.0f)
        sa = 0.0f;
    float s = sb > 0.0f ? std::sqrt(sa / sb) : 0.0f;
    // Two ellipses of this size pass through both points; the two flags together choose which
    // centre is used.
    if (fa == fs)
        s = -s;
    const float cxp = s * rx * y1p / ry;
    const float cyp = s * -ry * x1p / rx;
    const float cx = (x1 + x2) / 2.0f + cosrx * cxp - sinrx * cyp;
    const float cy = (y1 + y2) / 2.0f + sinrx * cxp + cosrx * cyp;

    const float ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const float vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const float a1 = vecang(1.0f, 0.0f, ux, uy);
    float da = vecang(ux, uy, vx, vy);
    // The measured angle is the shorter way round. The sweep flag fixes the direction, so an angle
    // of the wrong sign is replaced by the rest of the full turn.
    if (!fs && da > 0)
        da -= 2 * PI;
    else if (fs && da < 0)
        da += 2 * PI;
    if (!std::isfinite(a1) || !std::isfinite(da) || !std::isfinite(cx) || !std::isfinite(cy)) {
        straight();
        return;
    }

    const float t[6] = {cosrx, sinrx, -sinrx, cosrx, cx, cy};
    // Slices of at most about a quarter turn keep the cubics close to the ellipse: 80 degrees
    // gives one, 135 degrees gives two of 67.5 each.
    const int ndivs = int(std::fabs(da) / (PI * 0.5f) + 1.0f);
    float hda = (da / float(ndivs)) / 2.0f;
    // The general form equals the tangent of half the angle, but near zero it divides two
    // vanishing numbers, so tiny angles use half the angle directly. A full quarter turn ends up
    // with a kappa of about 0.5523.
    if (hda < 1e-3f && hda > -1e-3f)
        hda *= 0.5f;
    else
        hda = (1.0f - std::cos(hda)) / std::sin(hda);
    float kappa = std::fabs(4.0f / 3.0f * hda);
    if (da < 0.0f)
        kappa = -kappa;

    float px = 0, py = 0, ptanx = 0, ptany = 0;
    // The first round only records the start point and its tangent; each later one joins the
    // previous point to the new one.
    for (int i = 0; i <= ndivs; ++i) {
        const float a = a1 + da * (float(i) / float(ndivs));
        dx = std::cos(a);
        dy = std::sin(a);
        float x, y, tanx, tany;
        xformPoint(&x, &y, dx * rx, dy * ry, t);
        tanx = (-dy * rx * kappa) * t[0] + (dx * ry * kappa) * t[2];
        tany = (-dy * rx * kappa) * t[1] + (dx * ry * kappa) * t[3];
        if (i > 0)
            cubicBezTo(p, px + ptanx, py + ptany, x - tanx, y - tany, x, y);
        px = x;
        py = y;
        ptanx = tanx;
        ptany = tany;
    }
    // The end point as given is stored instead of the computed one, so rounding does not build up
    // in the relative commands that follow.
    c.cpx = x2;
    c.cpy = y2;
}

// Raises the quadratic to a cubic with the same shape: (0, 0), (3, 3), (6, 0) gets the control
// points (2, 2) and (4, 2). The cursor remembers the quadratic control point, because that is the
// one a following T reflects.
void quadTo(NSVGparseState* p, Cursor& c, float qx, float qy, float x, float y) {
    const float x0 = c.cpx, y0 = c.cpy;
    const float cx1 = x0 + 2.0f / 3.0f * (qx - x0);
    const float cy1 = y0 + 2.0f / 3.0f * (qy - y0);
    const float cx2 = x + 2.0f / 3.0f * (qx - x);
    const float cy2 = y + 2.0f / 3.0f * (qy - y);
    cubicBezTo(p, cx1, cy1, cx2, cy2, x, y);
    c.cpx2 = qx;
    c.cpy2 = qy;
    c.cpx = x;
    c.cpy = y;
}

// Runs one complete command.
void runCommand(NSVGparseState* p, Cursor& c, char& cmd, const float* a) {
    // Relative commands are the lower-case ones; their coordinates are offset by the current point
    // as it was before the command.
    const bool rel = cmd >= 'a' && cmd <= 'z';
    const float ox = rel ? c.cpx : 0.0f, oy = rel ? c.cpy : 0.0f;
    switch (cmd) {
    case 'm': case 'M':
        c.cpx = ox + a[0];
        c.cpy = oy + a[1];
        moveTo(p, c.cpx, c.cpy);
        c.cpx2 = c.cpx;
        c.cpy2 = c.cpy;
        cmd = rel ? 'l' : 'L';  // further pairs are lines
        break;
    case 'l': case 'L':
        c.cpx = ox + a[0];
        c.cpy = oy + a[1];
        lineTo(p, c.cpx, c.cpy);
        c.cpx2 = c.cpx;
        c.cpy2 = c.cpy;
        break;
    case 'h': case 'H':
        c.cpx = ox + a[0];
        lineTo(p, c.cpx, c.cpy);
        c.cpx2 = c.cpx;
        c.cpy2 = c.cpy;
        break;
    case 'v': case 'V':
        c.cpy = oy + a[0];
        lineTo(p, c.cpx, c.cpy);
        c.cpx2 = c.cpx;
        c.cpy2 = c.cpy;
        break;
    case 'c': case 'C': {
        const float x2 = ox + a[2], y2 = oy + a[3];
        c.cpx = ox + a[4];
        c.cpy = oy + a[5];
        cubicBezTo(p, ox + a[0], oy + a[1], x2, y2, c.cpx, c.cpy);
        c.cpx2 = x2;
        c.cpy2 = y2;
        break;
    }
    case 's': case 'S': {
        // Mirrors the last control point through the current point, which has to happen before the
        // cursor moves: current (10, 0) and control (8, 4) give (12, -4).
        const float cx1 = 2 * c.cpx - c.cpx2, cy1 = 2 * c.cpy - c.cpy2;
        const float x2 = ox + a[0], y2 = oy + a[1];
        c.cpx = ox + a[2];
        c.cpy = oy + a[3];
        cubicBezTo(p, cx1, cy1, x2, y2, c.cpx, c.cpy);
        c.cpx2 = x2;
        c.cpy2 = y2;
        break;
    }
    case 'q': case 'Q':
        quadTo(p, c, ox + a[0], oy + a[1], ox + a[2], oy + a[3]);
        break;
    case 't': case 'T':
        quadTo(p, c, 2 * c.cpx - c.cpx2, 2 * c.cpy - c.cpy2, ox + a[0], oy + a[1]);
        break;
    case 'a': case 'A':
        pathArcTo(p, c, a, rel);
        c.cpx2 = c.cpx;
        c.cpy2 = c.cpy;
        break;
    default:
        break;
    }
}

}  // namespace

// Collects numbers until the current command has a full set, runs it, and keeps the command so
// that further sets repeat it. Each subpath becomes a path of its own through addPath.
void parsePath(NSVGparseState* p, const char* d) {
    resetPath(p);
    Cursor c;
    char cmd = 0;
    int nargs = 0;
    int rargs = 0;
    float args[MAX_PATH_ARGS] = {};
    bool moved = false;
    const char* s = d;
    // Data past the document's limits is not read on.
    while (!p->document->pastLimits) {
        // The fourth and fifth arc arguments are the flags, so the reader has to know the position
        // before it reads the item.
        const bool flag = (cmd == 'a' || cmd == 'A') && (nargs == 3 || nargs == 4);
        PathItem item;
        s = nextPathItem(s, item, flag);
        if (item.kind == PathItem::END)
            break;
        if (item.kind == PathItem::NUMBER) {
            // Numbers with no command to take them are skipped: those before the first command,
            // after a close, or after an unknown letter.
            if (cmd == 0 || rargs == 0)
                continue;
            if (nargs < MAX_PATH_ARGS)
                args[nargs++] = float(item.value);
            if (nargs >= rargs) {
                runCommand(p, c, cmd, args);
                nargs = 0;
            }
            continue;
        }
        const char command = item.command;
        // Drawing commands ahead of the first move are ignored. A move ends the open subpath
        // before it; one that holds only a start point is turned away by addPath.
        if (command == 'M' || command == 'm') {
            if (p->npts > 0)
                addPath(p, false);
            resetPath(p);
            moved = true;
        } else if (!moved) {
            continue;
        }
        if (command == 'Z' || command == 'z') {
            // The current point returns to the start of the subpath, and the move below opens a
            // new one there, so data such as "z l 5 5" draws on from that point.
            if (p->npts > 0) {
                c.cpx = p->pts[0];
                c.cpy = p->pts[1];
                c.cpx2 = c.cpx;
                c.cpy2 = c.cpy;
                addPath(p, true);
            }
            moveTo(p, c.cpx, c.cpy);
        }
        cmd = command;
        rargs = argsPerElement(command);
        // A new letter throws away an incomplete set of arguments left by the command before it.
        nargs = 0;
        if (rargs < 0) {
            cmd = 0;
            rargs = 0;
        }
    }
    if (p->npts > 0)
        addPath(p, false);
}

// Reads pairs and skips anything that is not a number; an odd coordinate at the end is dropped. A
// single point makes no path, since addPath needs at least one curve.
void parsePoly(NSVGparseState* p, const char* points, bool closed) {
    resetPath(p);
    const char* s = points;
    float args[2];
    int nargs = 0;
    bool started = false;
    while (!p->document->pastLimits) {
        PathItem item;
        s = nextPathItem(s, item, false);
        if (item.kind == PathItem::END)
            break;
        if (item.kind != PathItem::NUMBER)
            continue;
        args[nargs++] = float(item.value);
        if (nargs < 2)
            continue;
        if (!started)
            moveTo(p, args[0], args[1]);
        else
            lineTo(p, args[0], args[1]);
        started = true;
        nargs = 0;
    }
    addPath(p, closed);
}

void updateShapeBounds(NSVGshape* shape) {
    bool first = true;
    for (NSVGpath* path = shape->paths; path; path = path->next) {
        if (first) {
            std::memcpy(shape->bounds, path->bounds, sizeof(shape->bounds));
            first = false;
            continue;
        }
        shape->bounds[0] = std::fmin(shape->bounds[0], path->bounds[0]);
        shape->bounds[1] = std::fmin(shape->bounds[1], path->bounds[1]);
        shape->bounds[2] = std::fmax(shape->bounds[2], path->bounds[2]);
        shape->bounds[3] = std::fmax(shape->bounds[3], path->bounds[3]);
    }
    // A shape without paths gets an all-zero box instead of keeping whatever was there before.
    if (first)
        std::memset(shape->bounds, 0, sizeof(shape->bounds));
}

}  // namespace pemlark::svg
