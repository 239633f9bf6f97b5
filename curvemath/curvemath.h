// curvemath.h -- Catmull-Rom and Hermite segments: evaluation, drawing as line
// strips, and two ways of inverting a segment (bisection, roots of its cubic).
#pragma once

#include <array>
#include <cmath>

#include "curvemath/steps.h"

namespace mw {

// Power-form coefficients of one coordinate of a Catmull-Rom segment:
// p(t) = c0 + c1 t + c2 t^2 + c3 t^3, each coefficient rounded to float.
struct CatmullRomCoefficients {
    float c0, c1, c2, c3;
};
CatmullRomCoefficients catmullRomCoefficients(float p0, float p1, float p2, float p3);

// The segment at t from its coefficients: t squared and cubed rounded to float, the
// sum formed in double and rounded once. Callers that evaluate one segment many
// times form its coefficients once and come here.
inline float catmullRomAt(const CatmullRomCoefficients& c, float t) {
    return static_cast<float>(steps::segmentValue<steps::ScalarOps>(c.c0, c.c1, c.c2, c.c3, t));
}

// Draw one segment as a white GL_LINE_STRIP of 11 vertices on whole pixels.
void drawCatmullRomSegment(float p0x, float p0y, float p1x, float p1y, float p2x, float p2y,
                           float p3x, float p3y);
void drawHermiteSegment(float p0x, float p0y, float p1x, float p1y, float t0x, float t0y, float t1x,
                        float t1y);

// --- Inverting segments, as the morph engine does it -----------------------------------

enum class Inversion { Bisection, Roots };  // useBinarySearch set / clear

// Which way a bisection runs, by what is searched: a vertical curve's y falls as t
// rises (it is drawn downwards); a horizontal curve's x rises, and so does a plot's
// position along its line.
enum class SearchMode : char {
    Vertical = 'v',    // the coordinate falls as t rises
    Horizontal = 'h',  // it rises
    Plot = 'n',        // it rises
};

// What a target exactly on the segment's start gives when no root lies in [0, 1]
// (the cubic yields that root only up to rounding: a tiny negative number, or an
// exact zero it leaves unwritten). Always: a hit at t = 0. WhenSolved: a hit at
// t = 0 only if some slot holds a number; a segment whose cubic gives NaN in every
// slot (all four values equal, or values beyond the float range) reaches nothing.
// The crossing search has the first rule, the curvilinear mapping the second.
enum class StartOnTarget { Always, WhenSolved };

// A batch: the segments its searches run on, filled by the caller.
constexpr int kBatchSegments = 512;  // a curve's segments, or a plot's, fit
struct SegmentBatch {
    std::array<CatmullRomCoefficients, kBatchSegments> segments{};
};

// One search of a batch: a segment, by its number in the batch, and the target.
struct SegmentSearch {
    int segment;
    float target;
};

// For every search i below count, the parameter in [0, 1] at which its segment
// reaches its target, or -1.0f for none: by bisection within tolerance in the
// direction `mode` names, or by the roots of the segment's cubic, the first in
// [0, 1] (else a target on the start as `rule` says). The searches run many at a
// time in vector lanes; each gives what segmentParameter gives it.
void segmentParameters(Inversion how, SearchMode mode, float tolerance, StartOnTarget rule,
                       const SegmentBatch& batch, const SegmentSearch* searches, int count,
                       float* parameters);

// values[p] = catmullRomAt(segments[segment[p]], t[p]) for every p below count,
// many at a time.
void segmentValues(const CatmullRomCoefficients* segments, const int* segment, const float* t,
                   int count, float* values);

// True when no value the segment gives for a float t in [0, 1], as catmullRomAt
// computes it, can pass the bisection's tolerance test for target: such a search
// ends without a parameter whichever way it runs.
bool segmentOutOfReach(const CatmullRomCoefficients& c, float tolerance, float target);

// That test in two parts, the first formed once per segment and tolerance: bounds
// on every value the segment gives over [0, 1], and the tolerance; then, per
// target, whether either bound fails its half of the tolerance test.
struct SegmentReach {
    double lowest, highest, tolerance;
};
SegmentReach segmentReach(const CatmullRomCoefficients& c, float tolerance);
inline bool outOfReach(const SegmentReach& r, float target) {
    const double aim = target;
    const bool fails = !steps::reachesUpTo<steps::ScalarOps>(r.highest, r.tolerance, aim) ||
                       !steps::reachesDownTo<steps::ScalarOps>(r.lowest, r.tolerance, aim);
    return std::isfinite(target) && fails;
}

// The parameter taken from the root slots: the first in [0, 1] (both ends
// included), else 0 for a target on the start as `rule` says, else -1.0f.
float acceptedRoot(const float roots[3], float start, float target, StartOnTarget rule);

// The root candidates the morph engine uses: the cubic's roots as
// solveSegmentCubic writes them, or those of the quadratic or line left when the
// segment's cubic term vanishes (evenly spaced values). c0 is the start value p1.
void solveCatmullRomSegment(float roots[3], float target, const CatmullRomCoefficients& c);

// --- Polynomial roots (Bairstow), highest power first -----------------------------

constexpr int kMaxPolynomialDegree = 16;
void findQuadraticFactors(double* a, int n, double* trial, double* factors);
void refineQuadraticFactor(const double* a, int n, double* trial);
void divideByQuadratic(const double* a, int n, const double* trial, double* b);
int solveQuadraticFactors(const double* factors, int n, double* re, double* im);

// --- One search at a time --------------------------------------------------------
// What the batches do for one search; the lanes fall back on these for segments
// they do not take.

// Parameter in [low, high] at which the segment's coordinate lies strictly within
// tolerance of target, or exactly -1.0f for none (steps.h: bisect, the rules the
// lanes follow too). Gives up at once when segmentOutOfReach holds (its result,
// -1.0f, is the same).
float bisectSegment(const CatmullRomCoefficients& c, SearchMode mode, float tolerance, float low,
                    float high, float target);

// Writes up to three candidate parameters t at which the segment's value is
// target: slot 0 the root of the linear factor, slots 1 and 2 those of the
// quadratic factor (larger magnitude first; a complex pair gives its real part to
// both). A root of exactly 0 + 0i is not written, so callers set all three slots to
// -1.0f before the call; they then take the first slot in [0, 1]. A zero cubic
// coefficient (evenly spaced values) makes every slot NaN, which that test also
// rejects.
void solveSegmentCubic(float roots[3], float target, const CatmullRomCoefficients& c);

// What segmentParameters gives one search.
float segmentParameter(Inversion how, SearchMode mode, float tolerance, StartOnTarget rule,
                       const CatmullRomCoefficients& c, float target);

}  // namespace mw
