// Vertex stage, clipping, primitive set-up and binning of a render pass.
#include "platform/gpu/Rasterizer+Private.hpp"

#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/QuadShaders+Private.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pemlark::gpu {

namespace {

// Primitives are clipped to |x|, |y| <= GUARD_BAND * w, which keeps window coordinates, and so
// the fixed-point edge arithmetic, far inside the 64-bit range.
constexpr float GUARD_BAND = 8.0f;
// Smallest w the clipper lets through. project divides by w, so zero and negative values have to
// be gone before it runs.
constexpr float MIN_W = 1e-6f;
// The viewport origin is held to this range in pixels so that window coordinates stay bounded
// along with the guard band.
constexpr double MAX_VIEWPORT_ORIGIN = 131072.0;

// A projected vertex. attributes owns nothing: it points into a shaded vertex, a clipped polygon
// or one of the processor's row arrays, and is good only as long as those values stay in place.
struct WindowVertex {
    int64_t X = 0, Y = 0;   // fixed point
    float x = 0, y = 0;     // the snapped position in pixels
    float z = 0;
    float invW = 1;
    float w = 1;
    const float* attributes = nullptr;  // varyings (divided by w unless affine)
};

// area is twice the signed area in squared fixed-point units, positive when the vertices run
// clockwise on screen. affine means all three w are equal, so varyings are linear in window space
// without a divide by w.
struct Triangle {
    WindowVertex v[3];
    int64_t area = 0;
    bool affine = true;
    bool clipped = false;
};

// Turns one draw call into primitives appended to the pass. run shades vertices and assembles
// triangles; triangle accepts, rejects or clips them; project moves them to window space.
// Unclipped triangles then go through candidate, which holds one back in case the next completes a
// rectangle with it. Whatever is emitted after a held triangle must follow flushPending, or
// primitives would leave submission order, which binning relies on.
class DrawProcessor {
public:
    DrawProcessor(PassContext& pass, const DrawCall& draw) : mPass(pass), mDraw(draw) {
        const ResolvedState& rs = pass.states[draw.state];
        mState = &rs;
        mVaryings = rs.varyings;
        const Viewport& vp = rs.state->viewport;
        mVx = std::clamp(vp.originX, -MAX_VIEWPORT_ORIGIN, MAX_VIEWPORT_ORIGIN);
        mVy = std::clamp(vp.originY, -MAX_VIEWPORT_ORIGIN, MAX_VIEWPORT_ORIGIN);
        // Negative sizes are allowed within the clamp; they mirror the image, and so also swap
        // which triangles count as front facing.
        mVw = std::clamp(vp.width, -double(MAX_TEXTURE_DIMENSION) * 2, double(MAX_TEXTURE_DIMENSION) * 2);
        mVh = std::clamp(vp.height, -double(MAX_TEXTURE_DIMENSION) * 2, double(MAX_TEXTURE_DIMENSION) * 2);
        mZn = vp.znear;
        mZf = vp.zfar;
        const ScissorRect& s = rs.state->scissor;
        mSx0 = int32_t(std::min(s.x, pass.width));
        mSy0 = int32_t(std::min(s.y, pass.height));
        // The sum is taken in 64 bits so that a large x plus width cannot wrap round before it is
        // cut to the pass size.
        mSx1 = int32_t(std::min<uint64_t>(uint64_t(s.x) + s.width, pass.width));
        mSy1 = int32_t(std::min<uint64_t>(uint64_t(s.y) + s.height, pass.height));
    }

    // Shades and assembles the whole draw, instance by instance, and leaves no triangle pending at
    // the end.
    void run() {
        const DrawCall& d = mDraw;
        const uint16_t* indices = nullptr;
        uint32_t slots = d.count;
        if (d.indexBuffer) {
            indices = reinterpret_cast<const uint16_t*>(static_cast<const std::byte*>(d.indexBuffer->contents()) +
                                                        d.indexOffset);
            uint32_t maxIndex = 0;
            // The restart marker 0xFFFF is left out of the maximum: it names no vertex, and
            // counting it would size the arrays for 65536 slots.
            for (uint32_t k = 0; k < d.count; ++k)
                if (indices[k] != 0xFFFF)
                    maxIndex = std::max<uint32_t>(maxIndex, indices[k]);
            slots = maxIndex + 1;
        }
        // Indexed draws keep every vertex they shade; the others only the last three, the most
        // a triangle of a list or strip reads, so that long draws stay in the cache.
        if (!indices)
            slots = std::min<uint32_t>(slots, 3);
        mOutputs.assign(slots, VertexOutput{});
        mDone.assign(slots, 0);
        if (!indices) {
            // Every three vertices of a list become at most one primitive.
            const size_t primitives = size_t(d.count / (d.type == PrimitiveType::triangle ? 3 : 1)) * d.instances;
            // An upper bound for unclipped draws: a strip of n vertices gives n - 2 triangles at
            // most. Clipping can exceed it, and the vectors then grow as usual.
            grow(mPass.primitives, primitives);
            // Three floats per plane, and one plane for each varying plus depth and 1/w. With 4
            // varyings that is 18 floats per primitive.
            grow(mPass.planes, primitives * 3 * (mVaryings + 2));
        }
        const VertexFunctionPointer entry = mState->pipeline->vertexEntry();
        for (uint32_t instance = 0; instance < d.instances; ++instance) {
            // Shaded results depend on the instance number, so nothing may be reused from the
            // previous instance.
            std::fill(mDone.begin(), mDone.end(), 0);
            // Shades on demand and returns a reference into mOutputs. For unindexed draws it holds
            // only until vertex k + 3 takes the slot; the three vertices of one triangle are
            // consecutive, so they occupy different slots whatever order the arguments are
            // evaluated in.
            auto vertex = [&](uint32_t k) -> const VertexOutput& {
                const uint32_t id = indices ? indices[k] : d.start + k;
                // Unindexed slots hold vertex k + 1 (0 when empty).
                const uint32_t slot = indices ? id : k % 3;
                // Vertex 3 reuses slot 0, where the tag is still 1 from vertex 0; its own tag 4
                // differs, so it is shaded. Indexed slots belong to one vertex id for the whole
                // instance, so a plain flag is enough there.
                const uint32_t tag = indices ? 1 : k + 1;
                if (mDone[slot] != tag) {
                    mOutputs[slot] = VertexOutput{};
                    entry(mState->vertex, id, instance, mOutputs[slot]);
                    mDone[slot] = tag;
                }
                return mOutputs[slot];
            };
            auto restart = [&](uint32_t k) { return indices && indices[k] == 0xFFFF; };
            if (d.type == PrimitiveType::triangle) {
                // Left-over vertices are ignored: a count of 8 gives triangles at k = 0 and 3, and
                // vertices 6 and 7 are not shaded.
                for (uint32_t k = 0; k + 2 < d.count; k += 3) {
                    if (restart(k) || restart(k + 1) || restart(k + 2))
                        continue;
                    triangle(vertex(k), vertex(k + 1), vertex(k + 2));
                }
            } else {
                uint32_t first = 0;
                for (uint32_t k = 0; k < d.count; ++k) {
                    if (restart(k)) {
                        // The held triangle belongs to the strip that ends here and is written out
                        // before the next strip starts.
                        flushPending();
                        first = k + 1;
                        continue;
                    }
                    // The first two vertices after a restart only open the strip; a triangle needs
                    // a third.
                    if (k < first + 2)
                        continue;
                    // Winding alternates along a strip, so each odd triangle swaps its first two
                    // vertices. Vertices 0 to 3 give (0, 1, 2) and (2, 1, 3), which face the same
                    // way. Parity counts from first, so every restarted strip begins afresh.
                    if ((k - first) % 2 == 0)
                        triangle(vertex(k - 2), vertex(k - 1), vertex(k));
                    else
                        triangle(vertex(k - 1), vertex(k - 2), vertex(k));
                }
            }
            // Without this the last held triangle of the instance would be lost or paired with one
            // of the next instance.
            flushPending();
        }
    }

private:
    // Room for more elements, still growing geometrically.
    template <typename T>
    static void grow(std::vector<T>& v, size_t more) {
        // Reserving exactly what each draw needs would copy the whole vector on every draw of a
        // pass with many small ones; taking at least double the capacity keeps the total cost
        // linear.
        const size_t needed = v.size() + more;
        if (needed > v.capacity())
            v.reserve(std::max(needed, v.capacity() * 2));
    }

    // Tests the same volume as the seven planes of planeDistance in one go; the two must be
    // changed together. For w = 2 it accepts x and y from -16 to 16 and z from 0 to 2.
    static bool insideAll(const VertexOutput& v) {
        const float* p = v.position;
        const float g = GUARD_BAND * p[3];
        return p[3] >= MIN_W && p[0] >= -g && p[0] <= g && p[1] >= -g && p[1] <= g && p[2] >= 0 && p[2] <= p[3];
    }

    // Signed distance to each clip plane; inside when >= 0.
    static float planeDistance(const float* p, int plane) {
        switch (plane) {
        case 0: return p[3] - MIN_W;
        case 1: return p[2];
        case 2: return p[3] - p[2];
        case 3: return GUARD_BAND * p[3] - p[0];
        case 4: return GUARD_BAND * p[3] + p[0];
        case 5: return GUARD_BAND * p[3] - p[1];
        default: return GUARD_BAND * p[3] + p[1];
        }
    }

    // Most of the work is avoided here: a triangle wholly inside goes straight to projection, and
    // one wholly outside a single plane is dropped. Parts outside the viewport but within the
    // guard band are not cut geometrically; clipBounds limits them to the scissor.
    void triangle(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c) {
        if (insideAll(a) && insideAll(b) && insideAll(c)) {
            Triangle t;
            if (project(a, b, c, t, false))
                candidate(t);
            return;
        }
        for (int plane = 0; plane < 7; ++plane)
            if (planeDistance(a.position, plane) < 0 && planeDistance(b.position, plane) < 0 &&
                planeDistance(c.position, plane) < 0)
                return;
        clipAndEmit(a, b, c);
    }

    // Cuts the triangle against one plane after another, feeding each result to the next. A convex
    // polygon gains at most one vertex per plane, so up to 10 can remain.
    void clipAndEmit(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c) {
        std::vector<VertexOutput> poly{a, b, c}, next;
        const uint32_t n = mVaryings;
        for (int plane = 0; plane < 7 && !poly.empty(); ++plane) {
            next.clear();
            for (size_t i = 0; i < poly.size(); ++i) {
                const VertexOutput& p = poly[i];
                const VertexOutput& q = poly[(i + 1) % poly.size()];
                const float dp = planeDistance(p.position, plane), dq = planeDistance(q.position, plane);
                if (dp >= 0)
                    next.push_back(p);
                // The edge from p to q crosses the plane. The signs differ, so dp - dq is not zero
                // and t lies between 0 and 1: distances 3 and -1 give t = 0.75. Varyings are
                // interpolated in clip space, before the divide by w, where they are linear.
                if ((dp >= 0) != (dq >= 0)) {
                    const float t = dp / (dp - dq);
                    VertexOutput m;
                    for (int k = 0; k < 4; ++k)
                        m.position[k] = p.position[k] + (q.position[k] - p.position[k]) * t;
                    for (uint32_t k = 0; k < n; ++k)
                        m.varyings[k] = p.varyings[k] + (q.varyings[k] - p.varyings[k]) * t;
                    next.push_back(m);
                }
            }
            poly.swap(next);
        }
        if (poly.size() < 3)
            return;
        // The polygon is parked in mClipped because affine triangles made by project point
        // straight at its varyings. It has to outlive the loop below.
        mClipped.push_back(std::move(poly));
        const auto& kept = mClipped.back();
        // Splits the convex polygon into a fan round vertex 0: five vertices give (0, 1, 2), (0,
        // 2, 3) and (0, 3, 4).
        for (size_t i = 1; i + 1 < kept.size(); ++i) {
            Triangle t;
            if (project(kept[0], kept[i], kept[i + 1], t, true)) {
                // Clipped pieces skip candidate, so an earlier held triangle has to be written out
                // here to stay ahead of them.
                flushPending();
                emitTriangle(t);
            }
        }
        mClipped.clear();
    }

    // Window coordinates, snapping, facing and culling. False for degenerate or culled.
    bool project(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c, Triangle& t, bool clipped) {
        const VertexOutput* in[3] = {&a, &b, &c};
        t.affine = a.position[3] == b.position[3] && a.position[3] == c.position[3];
        t.clipped = clipped;
        for (int i = 0; i < 3; ++i) {
            const float* p = in[i]->position;
            // Callers pass only vertices that insideAll or the clipper has kept in front of MIN_W,
            // so w is positive here.
            const double invW = 1.0 / double(p[3]);
            const double xw = mVx + (double(p[0]) * invW + 1.0) * 0.5 * mVw;
            // Clip space y points up and window y down, hence 1 - y: with origin 0 and height 100,
            // y/w = 1 maps to row 0 and y/w = -1 to 100.
            const double yw = mVy + (1.0 - double(p[1]) * invW) * 0.5 * mVh;
            WindowVertex& v = t.v[i];
            v.X = std::llround(xw * SUBPIXEL);
            v.Y = std::llround(yw * SUBPIXEL);
            // The float position is taken back from the snapped one so that depth and varying
            // planes are set up on the same triangle as the integer edges.
            v.x = float(double(v.X) / SUBPIXEL);
            v.y = float(double(v.Y) / SUBPIXEL);
            v.z = float(mZn + double(p[2]) * invW * (mZf - mZn));
            v.w = p[3];
            v.invW = float(invW);
            // With equal w the varyings are already linear on screen and are used where they lie.
            // Otherwise each is multiplied by 1/w, which makes it linear on screen; the 1/w plane
            // that writePlanes adds allows the division to be undone per pixel.
            if (t.affine) {
                v.attributes = in[i]->varyings;
            } else {
                float* scaled = mScaled[i];
                for (uint32_t k = 0; k < mVaryings; ++k)
                    scaled[k] = in[i]->varyings[k] * v.invW;
                v.attributes = scaled;
            }
        }
        // Integer arithmetic makes the sign and the zero test exact. A triangle can become
        // degenerate through snapping alone, and dropping it here keeps the determinant in plane
        // from being zero.
        t.area = (t.v[1].X - t.v[0].X) * (t.v[2].Y - t.v[0].Y) - (t.v[2].X - t.v[0].X) * (t.v[1].Y - t.v[0].Y);
        if (t.area == 0)
            return false;
        const bool front = t.area > 0;  // clockwise on screen (window y points down)
        const CullMode cull = mState->state->cullMode;
        if ((cull == CullMode::front && front) || (cull == CullMode::back && !front))
            return false;
        if (!t.affine) {
            // Attributes point at scratch rows that the next projection overwrites: copy them.
            for (int i = 0; i < 3; ++i) {
                std::copy(mScaled[i], mScaled[i] + mVaryings, mOwned[i]);
                // mOwned lasts until the next perspective projection. That is long enough, because
                // candidate and clipAndEmit write such triangles out at once and hold back only
                // affine ones.
                t.v[i].attributes = mOwned[i];
            }
        }
        return true;
    }

    // Looks one triangle ahead. A quad sent as two triangles arrives as a held one and a match and
    // becomes one rectangle; with no match, the held triangle goes out first and the new one takes
    // its place.
    void candidate(const Triangle& t) {
        if (mHasPending && formsRectangle(mPending, t)) {
            emitRectangle(mPending, t);
            mHasPending = false;
            return;
        }
        flushPending();
        if (t.affine && !t.clipped) {
            // The struct copy brings along pointers into mOutputs, whose slots later vertices
            // overwrite, so the pointers are redirected as well as the values copied.
            mPending = t;
            // Pending attributes must survive later vertex calls: keep a copy.
            for (int i = 0; i < 3; ++i) {
                std::copy(t.v[i].attributes, t.v[i].attributes + mVaryings, mPendingAttributes[i]);
                mPending.v[i].attributes = mPendingAttributes[i];
            }
            mHasPending = true;
        } else {
            emitTriangle(t);
        }
    }

    void flushPending() {
        if (mHasPending) {
            emitTriangle(mPending);
            mHasPending = false;
        }
    }

    // A linear function over the window: its value at v[0] of the triangle and its change per
    // pixel in x and y.
    struct Plane {
        double value, dx, dy;
    };

    // Solves for the linear function that takes f0, f1 and f2 at the three vertices. With vertices
    // (0,0), (4,0), (0,2) and values 1, 3, 5, det is 8, dx = (2*2 - 4*0) / 8 = 0.5 and dy = (4*4 -
    // 2*0) / 8 = 2.
    static Plane plane(const Triangle& t, double f0, double f1, double f2) {
        const double dx1 = double(t.v[1].x) - t.v[0].x, dy1 = double(t.v[1].y) - t.v[0].y;
        const double dx2 = double(t.v[2].x) - t.v[0].x, dy2 = double(t.v[2].y) - t.v[0].y;
        const double det = dx1 * dy2 - dx2 * dy1;
        return {f0, ((f1 - f0) * dy2 - (f2 - f0) * dy1) / det, ((f2 - f0) * dx1 - (f1 - f0) * dx2) / det};
    }

    // The tolerance is absolute near zero and relative for large values: 1e-5 around 0, about 0.01
    // around 1000.
    static bool close(double predicted, double actual) {
        return std::fabs(predicted - actual) <= 1e-5 * (1.0 + std::fabs(actual));
    }

    // Two affine triangles that tile an axis-aligned rectangle with one affine set of values.
    bool formsRectangle(const Triangle& p, const Triangle& t) const {
        // Both triangles are affine at this point, so v[0].w speaks for all three vertices of
        // each. Facing must agree because the rectangle keeps a single front-facing flag.
        if (!t.affine || t.clipped || (p.area > 0) != (t.area > 0) || p.v[0].w != t.v[0].w)
            return false;
        int64_t xs[2], ys[2];
        int nx = 0, ny = 0;
        // Collects the distinct values seen and fails on a third. Comparing snapped integers makes
        // this exact; a rectangle has exactly two X and two Y.
        auto addUnique = [](int64_t* values, int& n, int64_t v) {
            for (int i = 0; i < n; ++i)
                if (values[i] == v)
                    return true;
            if (n == 2)
                return false;
            values[n++] = v;
            return true;
        };
        const WindowVertex* all[6] = {&p.v[0], &p.v[1], &p.v[2], &t.v[0], &t.v[1], &t.v[2]};
        for (const auto* v : all)
            if (!addUnique(xs, nx, v->X) || !addUnique(ys, ny, v->Y))
                return false;
        if (nx != 2 || ny != 2)
            return false;
        // Each triangle covers three corners; together all four, sharing a diagonal.
        auto corner = [&](const WindowVertex& v) { return (v.X == xs[1] ? 1 : 0) | (v.Y == ys[1] ? 2 : 0); };
        int pMask = 0, tMask = 0;
        for (int i = 0; i < 3; ++i) {
            pMask |= 1 << corner(p.v[i]);
            tMask |= 1 << corner(t.v[i]);
        }
        if (__builtin_popcount(pMask) != 3 || __builtin_popcount(tMask) != 3 || (pMask | tMask) != 15)
            return false;
        // Two sets of three corners that cover all four share exactly two. These must be opposite:
        // corners 0, 1, 3 (mask 11) and 0, 2, 3 (mask 13) share mask 9, a diagonal. Sharing a side
        // instead would mean that the triangles overlap and leave part of the rectangle empty.
        const int shared = pMask & tMask;
        if (shared != (1 | 8) && shared != (2 | 4))
            return false;
        // One affine function must give every vertex's depth and varyings.
        auto consistent = [&](double f0, double f1, double f2, auto valueOf) {
            const Plane pl = plane(p, f0, f1, f2);
            for (int i = 0; i < 3; ++i) {
                const double predicted = pl.value + pl.dx * (double(t.v[i].x) - p.v[0].x) +
                                         pl.dy * (double(t.v[i].y) - p.v[0].y);
                if (!close(predicted, valueOf(t.v[i])))
                    return false;
            }
            return true;
        };
        if (!consistent(p.v[0].z, p.v[1].z, p.v[2].z, [](const WindowVertex& v) { return double(v.z); }))
            return false;
        for (uint32_t k = 0; k < mVaryings; ++k) {
            if (!consistent(p.v[0].attributes[k], p.v[1].attributes[k], p.v[2].attributes[k],
                            [k](const WindowVertex& v) { return double(v.attributes[k]); }))
                return false;
        }
        return true;
    }

    // Appends the planes in a fixed order, depth, then 1/w for perspective triangles only, then
    // the varyings, and returns where they start. With 2 varyings that is 9 floats if affine and
    // 12 if not, so a reader needs the primitive's affine flag to find a varying.
    uint32_t writePlanes(const Triangle& t) {
        std::vector<float>& planes = mPass.planes;
        const uint32_t offset = uint32_t(planes.size());
        auto put = [&](double f0, double f1, double f2) {
            const Plane p = plane(t, f0, f1, f2);
            // The value belongs to v[0] of this triangle, so the primitive's ox and oy must be
            // taken from the same vertex.
            planes.push_back(float(p.value));
            planes.push_back(float(p.dx));
            planes.push_back(float(p.dy));
        };
        put(t.v[0].z, t.v[1].z, t.v[2].z);
        if (!t.affine)
            put(t.v[0].invW, t.v[1].invW, t.v[2].invW);
        for (uint32_t k = 0; k < mVaryings; ++k)
            put(t.v[0].attributes[k], t.v[1].attributes[k], t.v[2].attributes[k]);
        return offset;
    }

    // Sets the half-open pixel box of a primitive, cut to the scissor; the maxima passed in are
    // inclusive. False means that the box is empty and the primitive must not be added, since
    // binPrimitives expects at least one pixel.
    bool clipBounds(Primitive& p, int64_t minX, int64_t minY, int64_t maxX, int64_t maxY) const {
        // Rounds towards minus infinity; truncation would move a slightly negative coordinate to
        // pixel 0 instead of -1.
        p.x0 = int32_t(std::max<int64_t>(floorDiv(minX, SUBPIXEL), mSx0));
        p.y0 = int32_t(std::max<int64_t>(floorDiv(minY, SUBPIXEL), mSy0));
        p.x1 = int32_t(std::min<int64_t>(floorDiv(maxX, SUBPIXEL) + 1, mSx1));
        p.y1 = int32_t(std::min<int64_t>(floorDiv(maxY, SUBPIXEL) + 1, mSy1));
        return p.x0 < p.x1 && p.y0 < p.y1;
    }

    Primitive primitiveOfState() const {
        Primitive prim;
        prim.state = mDraw.state;
        const ResolvedState& rs = mPass.states[mDraw.state];
        prim.direct = rs.direct;
        // The flag depends on both the kernel chosen and the colour prepared in resolveStates, so
        // that has to run before any draw is processed.
        prim.uniformColorOver = rs.colorOver && rs.over.uniform && rs.pipeline && rs.pipeline->fragmentEntry();
        return prim;
    }

    void emitRectangle(const Triangle& p, const Triangle& t) {
        Primitive prim = primitiveOfState();
        prim.isRect = true;
        prim.affine = true;
        prim.frontFacing = p.area > 0;
        prim.rx0 = std::min({p.v[0].X, p.v[1].X, p.v[2].X, t.v[0].X, t.v[1].X, t.v[2].X});
        prim.rx1 = std::max({p.v[0].X, p.v[1].X, p.v[2].X, t.v[0].X, t.v[1].X, t.v[2].X});
        prim.ry0 = std::min({p.v[0].Y, p.v[1].Y, p.v[2].Y, t.v[0].Y, t.v[1].Y, t.v[2].Y});
        prim.ry1 = std::max({p.v[0].Y, p.v[1].Y, p.v[2].Y, t.v[0].Y, t.v[1].Y, t.v[2].Y});
        // The right and bottom edges are exclusive. A rectangle ending exactly at pixel 10 has its
        // last unit in pixel 9, so x1 becomes 10 and not 11.
        if (!clipBounds(prim, prim.rx0, prim.ry0, prim.rx1 - 1, prim.ry1 - 1))
            return;
        prim.ox = p.v[0].x;
        prim.oy = p.v[0].y;
        // formsRectangle has shown that the planes of p hold for t too. ox and oy above are p's
        // first vertex for the same reason.
        prim.planes = writePlanes(p);
        mPass.primitives.push_back(prim);
    }

    void emitTriangle(const Triangle& tri) {
        Triangle t = tri;
        // Puts the vertices in clockwise order so that all three edge functions are positive
        // inside. Attribute pointers travel with their vertices, and frontFacing is read from the
        // sign of the original area.
        if (t.area < 0)
            std::swap(t.v[1], t.v[2]);
        Primitive prim = primitiveOfState();
        prim.affine = t.affine;
        prim.frontFacing = tri.area > 0;
        const int64_t minX = std::min({t.v[0].X, t.v[1].X, t.v[2].X}), maxX = std::max({t.v[0].X, t.v[1].X, t.v[2].X});
        const int64_t minY = std::min({t.v[0].Y, t.v[1].Y, t.v[2].Y}), maxY = std::max({t.v[0].Y, t.v[1].Y, t.v[2].Y});
        if (!clipBounds(prim, minX, minY, maxX, maxY))
            return;
        for (int i = 0; i < 3; ++i) {
            const WindowVertex& a = t.v[i];
            const WindowVertex& b = t.v[(i + 1) % 3];
            // The edge function ea * x + eb * y + c is zero along the line from a to b and grows
            // towards the inside.
            const int64_t ea = a.Y - b.Y, eb = b.X - a.X;
            // Going clockwise with y down, a left edge runs upwards (ea > 0) and a top edge runs
            // to the right (ea == 0, eb > 0).
            const bool topLeft = ea > 0 || (ea == 0 && eb > 0);
            prim.a[i] = ea;
            prim.b[i] = eb;
            // The extra -1 gives points exactly on a shared edge to one triangle when inside means
            // >= 0. For the edge (0,0) to (4,0), point (2,0) yields 0; the neighbour sees the edge
            // reversed and yields -1.
            prim.c[i] = -(ea * a.X + eb * a.Y) - (topLeft ? 0 : 1);
        }
        prim.ox = t.v[0].x;
        prim.oy = t.v[0].y;
        prim.planes = writePlanes(t);
        mPass.primitives.push_back(prim);
    }

    PassContext& mPass;
    const DrawCall& mDraw;
    const ResolvedState* mState = nullptr;
    uint32_t mVaryings = 0;
    double mVx = 0, mVy = 0, mVw = 0, mVh = 0, mZn = 0, mZf = 1;
    // Scissor cut to the pass, with exclusive upper bounds.
    int32_t mSx0 = 0, mSy0 = 0, mSx1 = 0, mSy1 = 0;
    std::vector<VertexOutput> mOutputs;
    std::vector<uint32_t> mDone;  // per slot: shaded (1, or k + 1 of unindexed vertex k)
    // Holds the one polygon being emitted by clipAndEmit and is empty otherwise.
    std::vector<std::vector<VertexOutput>> mClipped;
    float mScaled[3][MAX_VARYINGS] = {};
    float mOwned[3][MAX_VARYINGS] = {};
    // Backing store for the attribute pointers of mPending; they are valid together with
    // mHasPending.
    float mPendingAttributes[3][MAX_VARYINGS] = {};
    Triangle mPending;
    bool mHasPending = false;
};

// Gathers what the tile stage needs of an attachment. The texture pointers are borrowed from the
// descriptor in the recording, which outlives the pass. An absent texture gives a default result,
// and a memoryless one leaves texels null, which later checks rely on.
PassAttachment attachmentOf(const RenderPassAttachmentDescriptor& a) {
    PassAttachment p;
    p.texture = a.texture.get();
    if (!p.texture)
        return p;
    p.level = a.level;
    p.format = p.texture->pixelFormat();
    p.load = a.loadAction;
    p.store = a.storeAction;
    p.resolve = a.resolveTexture.get();
    p.resolveLevel = a.resolveLevel;
    p.isInteger = isIntegerFormat(p.format);
    p.isUnorm = p.format == PixelFormat::bgra8Unorm || p.format == PixelFormat::rgba8Unorm ||
                p.format == PixelFormat::r8Unorm || p.format == PixelFormat::rgba16Unorm;
    p.bpp = bytesPerPixel(p.format);
    if (isColorFormat(p.format) && !p.isInteger)
        p.quantize = quantizePlanesKernel(p.format);
    if (p.texture->hasMemory()) {
        p.texels = p.texture->texels(p.level);
        p.rowBytes = p.texture->bytesPerRow(p.level);
    }
    return p;
}

// The texture, base level and sampling of a texture copy onto colour attachment 0, where its
// sample reads a texture of the attachment's format along lines of the base level, without a
// level of detail.
bool resolveCopy(const PassContext& pass, const TextureCopy& copy, ResolvedState& rs) {
    const bool own = copy.sampler == TextureCopy::OWN_LINEAR_SAMPLER;
    // Slots and varying numbers come from the pipeline's description of its shader, so they are
    // range-checked before use as indices; a negative number means no match.
    if (copy.texture < 0 || copy.texture >= BINDING_SLOTS || (!own && (copy.sampler < 0 || copy.sampler >= BINDING_SLOTS)) ||
        copy.u < 0 || uint32_t(copy.u) >= rs.varyings || copy.v < 0 || uint32_t(copy.v) >= rs.varyings)
        return false;
    const Texture* t = rs.fragment.texture(copy.texture);
    const SamplerState* sampler = own ? &linearQuadSampler() : rs.fragment.sampler(copy.sampler);
    const PixelFormat f = pass.color[0].format;
    if (!t || !sampler || !t->hasMemory() || t->mipmapLevelCount() != 1 ||
        sampler->descriptor().minFilter != sampler->descriptor().magFilter || t->pixelFormat() != f)
        return false;
    // Nothing is written to rs until all checks have passed, so a refusal leaves the state as it
    // was.
    rs.copy = copy;
    rs.copied.texels = t->texels(0);
    rs.copied.rowBytes = t->bytesPerRow(0);
    rs.copied.bpp = bytesPerPixel(f);
    rs.copied.width = t->width();
    rs.copied.height = t->height();
    rs.copied.normalized = sampler->descriptor().normalizedCoordinates;
    rs.copied.filter = sampler->descriptor().magFilter;
    return true;
}

// Resolves each recorded state once, at the index that draws refer to, and picks row kernels for
// shaders whose effect is recognised. It reads the pass attachments, so these must be final by
// now.
void resolveStates(PassContext& pass) {
    const RenderPassRecording& r = *pass.recording;
    pass.states.resize(r.states.size());
    for (size_t i = 0; i < r.states.size(); ++i) {
        const DrawState& s = r.states[i];
        ResolvedState& rs = pass.states[i];
        rs.state = &s;
        rs.pipeline = s.pipeline.get();
        const auto& pd = s.pipeline->descriptor();
        rs.vertex = BindingAccess::resolve(*s.vertexBindings, &pd.vertexFunction->constants());
        rs.fragment = BindingAccess::resolve(
            *s.fragmentBindings, pd.fragmentFunction ? &pd.fragmentFunction->constants() : &pd.vertexFunction->constants());
        rs.varyings = s.pipeline->varyingCount();
        // Integer attachments do not blend, and a blend that merely replaces is treated as none,
        // which leaves the faster paths open.
        for (int c = 0; c < MAX_COLOR_ATTACHMENTS; ++c)
            rs.blended[c] = pd.colorAttachments[size_t(c)].blendingEnabled && !pass.color[c].isInteger &&
                            !isReplace(pd.colorAttachments[size_t(c)]);
        rs.discards = s.pipeline->fragmentDiscards();
        // A viewport may run its depth backwards, so the bounds are sorted: znear 1 and zfar 0
        // still give the range 0 to 1.
        rs.depthMin = float(std::min(s.viewport.znear, s.viewport.zfar));
        rs.depthMax = float(std::max(s.viewport.znear, s.viewport.zfar));
        if (s.depthStencil) {
            const DepthStencilDescriptor& d = s.depthStencil->descriptor();
            if (pass.depth.present()) {
                rs.depthCompare = d.depthCompareFunction;
                rs.depthWrite = d.depthWriteEnabled;
                // A comparison that always passes and writes nothing has no effect, so such a
                // state counts as having no depth test.
                rs.depthTest = d.depthCompareFunction != CompareFunction::always || d.depthWriteEnabled;
            }
            if (pass.stencil.present() && (d.frontFaceStencil || d.backFaceStencil)) {
                rs.stencil = true;
                rs.front = d.frontFaceStencil.value_or(StencilDescriptor{});
                rs.back = d.backFaceStencil.value_or(StencilDescriptor{});
            }
        }
        // Direct drawing needs one sample per pixel and no test or discard that could drop single
        // fragments.
        rs.direct = pass.samples == 1 && !rs.depthTest && !rs.stencil && !rs.discards;
        // Source-over onto the loaded texels of the pass's only colour attachment.
        int present = 0, only = -1;
        for (int c = 0; c < MAX_COLOR_ATTACHMENTS; ++c) {
            if (pass.color[c].present()) {
                ++present;
                only = c;
            }
        }
        if (rs.direct && present == 1 && rs.blended[only]) {
            const PassAttachment& a = pass.color[only];
            if (a.stores() && a.texels && isSourceOver(pd.colorAttachments[size_t(only)]))
                rs.overRow = sourceOverRowKernel(a.format, a.isUnorm);
            if (rs.overRow)
                rs.overAttachment = only;
        }
        // A copy of a texture of the target's own format blends texel to texel.
        const auto& copy = s.pipeline->fragmentTextureCopy();
        // resolveCopy compares with colour attachment 0, so the blend kernel must have been chosen
        // for that one.
        if (rs.overAttachment == 0 && copy && resolveCopy(pass, *copy, rs))
            rs.overTexels = texelOverKernel(pass.color[0].format);
        // So does a function that blends such a texture in place, scaled by an opacity in [0, 1].
        const auto& over = s.pipeline->fragmentTextureOver();
        const PassAttachment& a0 = pass.color[0];
        // The function does the blending itself here, so pipeline blending has to be off;
        // otherwise the texel would be blended twice.
        if (over && over->opacity && rs.direct && present == 1 && a0.present() && !rs.blended[0] && a0.stores() &&
            a0.texels && texelOverScaledKernel(a0.format) && resolveCopy(pass, over->copy, rs)) {
            const float opacity = over->opacity(rs.fragment);
            if (opacity >= 0 && opacity <= 1) {
                // Opacity becomes a byte, rounded to nearest: 0.5 * 255 = 127.5 gives 128.
                rs.texelOverOpacity = uint8_t(std::lround(opacity * 255));
                rs.texelOver = texelOverKernel(a0.format);
                rs.texelOverScaled = texelOverScaledKernel(a0.format);
            }
        }
        // One that copies a texture of the target's format in place of its values.
        if (copy && rs.direct && present == 1 && a0.present() && !rs.blended[0] && a0.stores() && a0.texels &&
            !a0.isInteger && resolveCopy(pass, *copy, rs))
            rs.copiesTexels = true;
        // And one that lays a uniform colour over.
        const auto& colorOver = s.pipeline->fragmentColorOver();
        // The colour is evaluated once from the bindings for the whole state; if the function
        // reports failure, the ordinary path stays in use.
        if (colorOver && rs.direct && present == 1 && a0.present() && !rs.blended[0] && a0.stores() && a0.texels &&
            colorOver->color(rs.fragment, rs.overColor)) {
            rs.colorOver = colorOverKernel(a0.format);
            if (rs.colorOver)
                rs.over = prepareColorOver(a0.format, rs.overColor);
        }
    }
}

// Sorts primitives into tiles by counting, then placing. The entries of tile t end up from
// tileStart[t] up to but not including tileStart[t + 1].
void binPrimitives(PassContext& pass) {
    const uint32_t tiles = pass.tilesX * pass.tilesY;
    pass.tileStart.assign(tiles + 1, 0);
    for (const Primitive& p : pass.primitives) {
        // x1 and y1 are exclusive, so the last covered pixel is one less; a box that ends on a
        // tile border does not enter the next tile.
        for (int32_t ty = p.y0 / TILE_HEIGHT; ty <= (p.y1 - 1) / TILE_HEIGHT; ++ty)
            for (int32_t tx = p.x0 / TILE_WIDTH; tx <= (p.x1 - 1) / TILE_WIDTH; ++tx)
                ++pass.tileStart[size_t(ty) * pass.tilesX + size_t(tx) + 1];
    }
    // Counts are stored one place to the right, so a running sum turns them into starts: counts 2,
    // 0, 3 become 0, 2, 2, 5.
    for (uint32_t t = 0; t < tiles; ++t)
        pass.tileStart[t + 1] += pass.tileStart[t];
    pass.tileEntries.resize(pass.tileStart[tiles]);
    // Separate write positions, because tileStart itself must survive. Primitives are visited in
    // ascending order, so each tile lists them in the order they were drawn.
    std::vector<uint32_t> fill(pass.tileStart.begin(), pass.tileStart.end() - 1);
    for (uint32_t i = 0; i < pass.primitives.size(); ++i) {
        const Primitive& p = pass.primitives[i];
        for (int32_t ty = p.y0 / TILE_HEIGHT; ty <= (p.y1 - 1) / TILE_HEIGHT; ++ty)
            for (int32_t tx = p.x0 / TILE_WIDTH; tx <= (p.x1 - 1) / TILE_WIDTH; ++tx)
                pass.tileEntries[fill[size_t(ty) * pass.tilesX + size_t(tx)]++] = i;
    }
}

// The lists a pass builds, kept by the executing thread from one pass to the next so that busy
// passes reuse their memory instead of faulting in fresh pages; what is kept stays below
// KEPT_PASS_BYTES.
struct PassLists {
    std::vector<Primitive> primitives;
    std::vector<float> planes;
    std::vector<uint32_t> tileStart, tileEntries;

    void swap(PassContext& pass) {
        primitives.swap(pass.primitives);
        planes.swap(pass.planes);
        tileStart.swap(pass.tileStart);
        tileEntries.swap(pass.tileEntries);
    }
    // Counts capacity rather than size, since that is the memory actually held between passes.
    [[nodiscard]] size_t bytes() const {
        return primitives.capacity() * sizeof(Primitive) + planes.capacity() * sizeof(float) +
               (tileStart.capacity() + tileEntries.capacity()) * sizeof(uint32_t);
    }
};
constexpr size_t KEPT_PASS_BYTES = size_t(64) << 20;

}  // namespace

// Runs a recorded pass from start to end. The order matters: attachments first, then the states
// that read them, then the draws that read the states, and tiles only once every primitive is
// binned.
Status executeRenderPass(const RenderPassRecording& r, ExecutionContext& context) {
    thread_local PassLists kept;
    PassContext pass;
    kept.swap(pass);
    // The lists still hold the previous pass's contents; clear empties them but keeps their
    // memory.
    pass.primitives.clear();
    pass.planes.clear();
    pass.tileStart.clear();
    pass.tileEntries.clear();
    pass.recording = &r;
    pass.width = r.width;
    pass.height = r.height;
    pass.samples = r.samples;
    pass.samplePositions = r.samples == 4 ? FOUR_SAMPLES : SINGLE_SAMPLE;
    // Rounded up, so a partly filled last column or row still gets a tile.
    pass.tilesX = (r.width + TILE_WIDTH - 1) / TILE_WIDTH;
    pass.tilesY = (r.height + TILE_HEIGHT - 1) / TILE_HEIGHT;
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i) {
        const auto& c = r.pass.colorAttachments[size_t(i)];
        pass.color[i] = attachmentOf(c);
        PassAttachment& a = pass.color[i];
        a.clear = {float(c.clearColor.red), float(c.clearColor.green), float(c.clearColor.blue), float(c.clearColor.alpha)};
        if (!a.present())
            continue;
        // Integer clear values convert as fragment outputs do: truncated and saturated. Draws
        // blend onto the clear value as the attachment holds it, and a resolve averages that.
        writeTexel(a.format, a.clear, a.clearTexel);
        if (!a.isInteger)
            a.clear = readTexel(a.format, a.clearTexel);
        if (a.resolve)
            writeTexel(a.resolve->pixelFormat(), a.clear, a.resolveClearTexel);
    }
    pass.depth = attachmentOf(r.pass.depthAttachment);
    pass.stencil = attachmentOf(r.pass.stencilAttachment);
    pass.clearDepth = float(r.pass.depthAttachment.clearDepth);
    pass.clearStencil = uint8_t(r.pass.stencilAttachment.clearStencil & 0xFF);
    // A memoryless attachment that nothing stores and no fragment function of the pass uses
    // holds nothing anyone sees: the pass goes without it.
    uint8_t used = 0;
    // One bit per colour attachment, gathered over all states of the pass.
    for (const DrawState& s : r.states)
        if (s.pipeline) used |= s.pipeline->fragmentAttachments();
    for (int i = 0; i < MAX_COLOR_ATTACHMENTS; ++i) {
        const PassAttachment& a = pass.color[i];
        // Done before resolveStates, which counts the attachments present: without the unused one,
        // the pass may qualify for the single-attachment kernels.
        if (a.present() && !a.texels && !a.stores() && !a.resolves() && !((used >> i) & 1u))
            pass.color[i] = PassAttachment{};
    }
    pass.directSequences = pass.samples == 1;
    for (const PassAttachment& a : pass.color)
        if (a.present() && (!a.texels || !a.stores() || a.resolves()))
            pass.directSequences = false;
    resolveStates(pass);
    // Draws run in recorded order and append to the same lists, which is what gives primitives
    // their drawing order.
    for (const DrawCall& d : r.draws)
        DrawProcessor(pass, d).run();
    binPrimitives(pass);
    drawTiles(pass, context.device.parallelism());
    kept.swap(pass);
    // One unusually large pass should not tie up its memory for the life of the thread.
    if (kept.bytes() > KEPT_PASS_BYTES)
        kept = PassLists{};
    return {};
}

}  // namespace pemlark::gpu
