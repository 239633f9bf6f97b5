// intermediate.cpp -- the intermediate net: for morphT, each left curve and its
// mirror yield one curve of the intermediate bank, placed in the morph panel.
#include "morph/morph.h"
#include "morph/passes.h"

namespace mw {

MorphState morph;

namespace {

// Writes intermediate curve m from left curve l and right curve r for t. Covers the
// leading phantom pair and every point; the trailing phantom pair is left to the
// curve's derivation.
void interpolateCurve(CurveStore& s, int l, int r, int m, float t) {
    int count = s.pointCount[l];
    if (count < 0) count = 0;
    if (count > kMaxPointsPerCurve) count = kMaxPointsPerCurve;
    s.pointCount[m] = count;

    const double shift = static_cast<double>(t) - 0.5;  // -0.5 .. 0.5, in double
    const float keep = 1.0f - t;
    // Point -1 is the leading phantom point.
    for (int j = -1; j < count; ++j) {
        const int ls = slotOf(l, j);
        const int rs = slotOf(r, j);
        const int ms = slotOf(m, j);
        const float lx = s.controlPoints[ls], ly = s.controlPoints[ls + 1];
        const float rx = s.controlPoints[rs], ry = s.controlPoints[rs + 1];

        // Each half-sum and difference is a float before they are combined.
        const float halfX = (lx + rx) * 0.5f;
        const float halfY = (ly + ry) * 0.5f;
        const float diffX = rx - (lx + static_cast<float>(kMirrorOffset));
        const float diffY = ry - ly;
        s.controlPoints[ms] = static_cast<float>(halfX + diffX * shift);
        s.controlPoints[ms + 1] = static_cast<float>(halfY + diffY * shift);

        s.tangents[ms] = s.tangents[ls] * keep + s.tangents[rs] * t;
        s.tangents[ms + 1] = s.tangents[ls + 1] * keep + s.tangents[rs + 1] * t;
    }
}

}  // namespace

// The tangent flags of the intermediate bank are not written.
void buildIntermediateNet(CurveStore& s, float t) {
    const int n = s.curveCount / 2;
    for (int i = 0; i < n; ++i) {
        const int m = s.curveCount + i;
        if (i + n >= kCurveNumbers || m >= kCurveNumbers) break;  // beyond the counts
        interpolateCurve(s, i, i + n, m, t);
    }
}

}  // namespace mw
