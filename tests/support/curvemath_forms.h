// curvemath_forms.h -- one segment at a time from its four control values: the forms
// the tests and benchmarks hold the batches against. The program itself inverts
// segments only through segmentParameters (curvemath.h).
#pragma once

#include "curvemath/curvemath.h"
#include "curvemath/steps.h"

namespace mw {

// One coordinate of the uniform Catmull-Rom segment over p0..p3 at t (runs from p1
// at t = 0 to p2 at t = 1).
inline float catmullRomValue(float t, float p0, float p1, float p2, float p3) {
    return catmullRomAt(catmullRomCoefficients(p0, p1, p2, p3), t);
}

// Parameter in [low, high] at which the segment's coordinate lies strictly within
// tolerance of target, or exactly -1.0f for none.
inline float bisectCurveParameter(SearchMode mode, float tolerance, float low, float high,
                                  float target, float p0, float p1, float p2, float p3) {
    return bisectSegment(catmullRomCoefficients(p0, p1, p2, p3), mode, tolerance, low, high,
                         target);
}

// The bisection over any coordinate function valueAt(float t) -> float.
template <typename ValueAt>
float bisectWith(ValueAt&& valueAt, SearchMode mode, float tolerance, float low, float high,
                 float target) {
    return mode == SearchMode::Vertical
               ? steps::bisect<true>(valueAt, tolerance, target, low, high)
               : steps::bisect<false>(valueAt, tolerance, target, low, high);
}

// The cubic's root slots (solveSegmentCubic) and the engine's root candidates
// (solveCatmullRomSegment) of the segment over p0..p3.
inline void solveCatmullRomCubic(float roots[3], float target, float p0, float p1, float p2,
                                 float p3) {
    solveSegmentCubic(roots, target, catmullRomCoefficients(p0, p1, p2, p3));
}
inline void solveCatmullRomSegment(float roots[3], float target, float p0, float p1, float p2,
                                   float p3) {
    solveCatmullRomSegment(roots, target, catmullRomCoefficients(p0, p1, p2, p3));
}

}  // namespace mw
