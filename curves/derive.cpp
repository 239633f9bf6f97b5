// derive.cpp -- the values a curve derives from its points: the default tangents,
// the leading phantom point and the trailing one. The window's drawing derives
// each point just before it draws the pieces there, so a display pass leaves the
// store with every curve's derived values fresh; the renderer and a net file
// just opened derive whole curves with nothing drawn.
#include "curves/curves.h"

namespace mw {

namespace {

struct Vec {
    float x;
    float y;
};

// Point k of the curve being derived; k = -1 and k = pointCount are the phantoms.
struct CurveAt {
    CurveStore& s;
    int curve;
    bool intermediate;

    int slot(int k) const { return slotOf(curve, k); }
    Vec point(int k) const { return {s.controlPoints[slot(k)], s.controlPoints[slot(k) + 1]}; }
    void setPoint(int k, Vec p) const {
        s.controlPoints[slot(k)] = p.x;
        s.controlPoints[slot(k) + 1] = p.y;
    }
    void setTangent(int k, Vec t) const {
        s.tangents[slot(k)] = t.x;
        s.tangents[slot(k) + 1] = t.y;
    }
    bool tangentIsSet(int k) const { return s.tangentSet[slot(k)] != 0; }
    // A default point gets its tangent derived here; intermediate points never do.
    bool isDefault(int k) const { return !intermediate && !tangentIsSet(k); }
};

void showTangent(DerivedPoint& d, int k) {
    d.tangentLines[d.tangentLineCount++] = k;
}

void showPiece(DerivedPoint& d, bool hermite, int from) {
    d.pieces[d.pieceCount++] = {hermite, from};
}

// First point of a curve of three or more points.
void deriveFirstPoint(const CurveAt& w, DerivedPoint& d) {
    showTangent(d, 0);
    if (!w.isDefault(0)) {
        showPiece(d, true, 0);
        return;
    }
    const Vec p0 = w.point(0), p1 = w.point(1), p2 = w.point(2);
    const Vec t{(2.0f * p1.x - p2.x - p0.x) / 2.0f, (2.0f * p1.y - p2.y - p0.y) / 2.0f};
    w.setTangent(0, t);
    if (w.tangentIsSet(1)) return;  // the piece to point 1 is a Hermite piece, drawn there
    w.setPoint(-1, {p1.x - 2.0f * t.x, p1.y - 2.0f * t.y});
    showPiece(d, false, 0);
}

// Point k with 1 <= k <= n - 3.
void deriveMiddlePoint(const CurveAt& w, int k, DerivedPoint& d) {
    showTangent(d, k);
    if (!w.isDefault(k)) {
        showPiece(d, true, k - 1);
        showPiece(d, true, k);
        return;
    }
    const Vec before = w.point(k - 1), after = w.point(k + 1);
    w.setTangent(k, {(after.x - before.x) / 2.0f, (after.y - before.y) / 2.0f});
    if (w.tangentIsSet(k + 1)) return;
    showPiece(d, false, k);
}

// The second-to-last point (k = n - 2); it also looks after the last point m and
// the phantom point n after it.
void deriveSecondToLastPoint(const CurveAt& w, int n, DerivedPoint& d) {
    const int m = n - 1;
    const Vec last = w.point(m), prev = w.point(m - 1), prev2 = w.point(m - 2);
    const Vec t{(last.x - prev2.x) / 2.0f, (last.y - prev2.y) / 2.0f};
    const Vec phantom{2.0f * last.x - prev.x - 2.0f * t.x, 2.0f * last.y - prev.y - 2.0f * t.y};
    w.setPoint(n, phantom);
    const Vec e{(phantom.x - prev.x) / 2.0f, (phantom.y - prev.y) / 2.0f};
    showTangent(d, m - 1);
    showTangent(d, m);

    if (w.isDefault(m - 1)) {
        w.setTangent(m - 1, t);
        if (!w.tangentIsSet(m)) {
            w.setTangent(m, e);
            showPiece(d, false, m - 1);
        } else {
            showPiece(d, true, m - 1);
        }
        return;
    }
    if (!w.intermediate && !w.tangentIsSet(m)) w.setTangent(m, e);
    showPiece(d, true, m - 2);
    showPiece(d, true, m - 1);
}

}  // namespace

DerivedPoint derivePoint(CurveStore& s, int c, int k, bool intermediate) {
    DerivedPoint d;
    if (c < 0 || c >= kCurveNumbers) return d;
    const int n = s.pointCount[c];
    if (n < 3 || n > kMaxPointsPerCurve || k < 0 || k > n - 2) return d;
    const CurveAt w{s, c, intermediate};
    if (k == 0)
        deriveFirstPoint(w, d);
    else if (k <= n - 3)
        deriveMiddlePoint(w, k, d);
    else
        deriveSecondToLastPoint(w, n, d);
    return d;
}

void deriveCurve(CurveStore& s, int c, bool intermediate) {
    if (c < 0 || c >= kCurveNumbers) return;
    const int n = s.pointCount[c];
    for (int k = 0; k + 1 < n && n <= kMaxPointsPerCurve; ++k) derivePoint(s, c, k, intermediate);
}

}  // namespace mw
