// net.cpp -- both nets from the landmarks of two faces.
//
// The net is laid out on the mean face. A template face (the mean of the two
// landmark sets, turned level about its centre) carries straight lines through its
// features: vertical ones through the jaw's sides, the outer eye corners, the eyes,
// the mouth's corners, the inner eye corners above the nose's wings, and the nose's
// ridge and mouth's middle; horizontal ones through the hairline, forehead, brows,
// eyes, nose, nose base, upper lip, mouth, lower lip, below the lip and chin; more
// lines in the background, evenly between the outermost ones and the panel's
// edges. Two thin-plate splines take the template to each picture (its landmarks
// to the picture's landmarks, the panel's edges to themselves); their mean takes
// it to the mean face, where the intermediate net at t = 0.5 lies.
//
// The warp moves rows, then columns, each along its own scan line, so each net is
// placed for that: a horizontal curve's points share their x in both nets (the mean
// face's x), each at the y its picture has there; a vertical curve's point on a
// picture row lies where the point that has that row in the picture and the
// intermediate curve's x lies. At t = 0.5 both passes then take every point of a
// curve exactly to its place on the mean face, and the landmarks on the curves
// with them.
#include <dlib/matrix.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <functional>
#include <vector>

#include "layout/layout.h"
#include "faces/faces.h"

namespace mw {

namespace {

// Panel units: u 0..350 rightwards from the panel's left edge, v 0..400 downwards
// from its top edge (a picture's rows run down, the window's y up).
struct Vec2 {
    double u = 0, v = 0;
};
Vec2 operator+(Vec2 a, Vec2 b) { return {a.u + b.u, a.v + b.v}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.u - b.u, a.v - b.v}; }
Vec2 operator*(double k, Vec2 a) { return {k * a.u, k * a.v}; }
double length(Vec2 a) { return std::hypot(a.u, a.v); }

constexpr double kWidth = kPanelWidth;
constexpr double kHeight = kPanelHeight;

// Landmarks used as spline centres: all but the inner lips, which close onto each
// other (two centres in one place leave the spline undetermined).
constexpr int kSplineLandmarks = 68;
// Points of the panel's edges held in place, this far apart (panel units).
constexpr double kEdgeStep = 25.0;
// Edge points nearer than this share of the eye distance to a landmark are left
// out: a face at the edge moves it.
constexpr double kEdgeClearance = 0.5;
// Points along each curve: a horizontal curve's are kKnotsAcross + 1 columns apart
// evenly, a vertical curve's kKnotsDown + 1 rows (of the mean face).
constexpr int kKnotsAcross = 20;
constexpr int kKnotsDown = 24;
// Curves of a family closer than this in the template (panel units) are not both
// kept; the checks then ask for kMinGap GL pixels on every scan line.
constexpr double kMinLineGap = 6.0;
constexpr float kMinGap = 3.0f;
// Background curves: each gap towards the panel's edge at most this much larger
// than the one before it.
constexpr double kGapGrowth = 1.8;
// A curve family has at most this many curves, so that a bank with the current
// curve holds 33.
constexpr int kMaxFamily = 16;
// How far a vertical curve's points may move along the rows so that the two nets'
// mean lies on the mean face's curve, in panel units.
constexpr double kMaxRowShift = 60.0;
// How much the shifts of neighbouring points may differ, in panel units.
constexpr double kMaxShiftStep = 0.4 * kHeight / kKnotsDown;

Vec2 panelPoint(const FacePoint& p, int width, int height) {
    return {(p.x + 0.5) * kWidth / width, (p.y + 0.5) * kHeight / height};
}

// --- Thin-plate splines ------------------------------------------------------------

// Two thin-plate splines with the same centres, from the template to the left and
// to the right picture: f(p) = a0 + a1 u + a2 v + sum w_i U(|p - c_i|).
struct SplinePair {
    std::vector<Vec2> centres;
    // Columns: left u, left v, right u, right v.
    std::vector<std::array<double, 4>> weights;
    std::array<std::array<double, 4>, 3> affine{};
};

// The thin-plate spline's radial function of a squared distance: r² log r².
double thinPlateKernel(double r2) { return r2 > 0 ? r2 * std::log(r2) : 0.0; }

struct Mapped {
    Vec2 left, right;
    Vec2 mean() const { return 0.5 * (left + right); }
};

Mapped mapPoint(const SplinePair& s, Vec2 p) {
    std::array<double, 4> f{};
    for (int k = 0; k < 4; ++k) f[k] = s.affine[0][k] + s.affine[1][k] * p.u + s.affine[2][k] * p.v;
    for (size_t i = 0; i < s.centres.size(); ++i) {
        const Vec2 d = p - s.centres[i];
        const double k = thinPlateKernel(d.u * d.u + d.v * d.v);
        for (int c = 0; c < 4; ++c) f[c] += s.weights[i][c] * k;
    }
    return {{f[0], f[1]}, {f[2], f[3]}};
}

// Fits the pair through from[i] -> left[i], right[i]. smoothing 0 interpolates;
// larger values (a share of the mean kernel value) let the splines pass beside
// their points, bending less. The system is solved by dlib's LU decomposition.
bool fitSplines(const std::vector<Vec2>& from, const std::vector<Vec2>& left,
                const std::vector<Vec2>& right, double smoothing, SplinePair& s) {
    const long m = static_cast<long>(from.size());
    const long n = m + 3;
    dlib::matrix<double> a = dlib::zeros_matrix<double>(n, n);
    dlib::matrix<double> b = dlib::zeros_matrix<double>(n, 4);
    double mean = 0;
    for (long i = 0; i < m; ++i)
        for (long j = 0; j < m; ++j) {
            const Vec2 d = from[i] - from[j];
            a(i, j) = thinPlateKernel(d.u * d.u + d.v * d.v);
            mean += std::fabs(a(i, j));
        }
    mean /= static_cast<double>(m) * m;
    for (long i = 0; i < m; ++i) {
        a(i, i) += smoothing * mean;
        const double row[3] = {1, from[i].u, from[i].v};
        for (long c = 0; c < 3; ++c) {
            a(i, m + c) = row[c];
            a(m + c, i) = row[c];
        }
        const double values[4] = {left[i].u, left[i].v, right[i].u, right[i].v};
        for (long k = 0; k < 4; ++k) b(i, k) = values[k];
    }
    // A singular system leaves values that are not finite. (dlib's own singularity
    // test is relative to the largest pivot, which the kernel's values, a million
    // times the affine part's, would trip.)
    const dlib::lu_decomposition<dlib::matrix<double>> lu(a);
    const dlib::matrix<double> x = lu.solve(b);
    if (!dlib::is_finite(x)) return false;
    s.centres = from;
    s.weights.assign(m, {});
    for (long i = 0; i < m; ++i)
        for (long k = 0; k < 4; ++k) s.weights[i][k] = x(i, k);
    for (long c = 0; c < 3; ++c)
        for (long k = 0; k < 4; ++k) s.affine[c][k] = x(m + c, k);
    return true;
}

// --- Solving along the maps ------------------------------------------------------------

// The s at which f(s) = target for an f that rises with s, starting near s0.
double solveRising(const std::function<double(double)>& f, double target, double s0) {
    double lo = s0, hi = s0;
    double flo = f(lo), fhi = flo;
    double step = 4.0;
    for (int i = 0; i < 60 && flo > target; ++i) {
        hi = lo, fhi = flo;
        lo -= step, step *= 2, flo = f(lo);
    }
    for (int i = 0; i < 60 && fhi < target; ++i) {
        lo = hi, flo = fhi;
        hi += step, step *= 2, fhi = f(hi);
    }
    // Regula falsi (Illinois) within the bracket.
    int side = 0;
    for (int i = 0; i < 80 && hi - lo > 1e-9; ++i) {
        const double s = fhi != flo ? lo + (target - flo) * (hi - lo) / (fhi - flo) : 0.5 * (lo + hi);
        const double fs = f(s);
        if (std::fabs(fs - target) < 1e-7) return s;
        if (fs < target) {
            lo = s, flo = fs;
            if (side == -1) fhi = target + (fhi - target) * 0.5;
            side = -1;
        } else {
            hi = s, fhi = fs;
            if (side == 1) flo = target + (flo - target) * 0.5;
            side = 1;
        }
    }
    return 0.5 * (lo + hi);
}

// The template point p with mean(p).u = meanU and side(p).v = row, near start: the
// point that a picture's row pass takes from the intermediate curve's x on that row.
Vec2 rowPoint(const SplinePair& s, bool right, double meanU, double row, Vec2 start) {
    const auto residual = [&](Vec2 p) {
        const Mapped m = mapPoint(s, p);
        return Vec2{m.mean().u - meanU, (right ? m.right : m.left).v - row};
    };
    Vec2 p = start;
    constexpr double h = 0.05;
    for (int i = 0; i < 12; ++i) {
        const Vec2 r = residual(p);
        if (std::fabs(r.u) < 1e-6 && std::fabs(r.v) < 1e-6) break;
        const Vec2 du = (1 / h) * (residual(p + Vec2{h, 0}) - r);
        const Vec2 dv = (1 / h) * (residual(p + Vec2{0, h}) - r);
        const double det = du.u * dv.v - dv.u * du.v;
        if (std::fabs(det) < 1e-12) break;
        p.u -= (r.u * dv.v - dv.u * r.v) / det;
        p.v -= (du.u * r.v - r.u * du.v) / det;
    }
    return p;
}

// A template line and the curve it becomes in each net, as panel points.
struct Line {
    double at = 0;  // u of a vertical template line, v of a horizontal one
    int priority = 0;  // lower is kept first when two lines crowd each other
};

struct CurvePair {
    std::vector<Vec2> left, right;
};

// Horizontal curve from the template line v = c: points at evenly spaced x of the
// mean face, each at the y of the point of the line that the mean face has there.
CurvePair horizontalCurve(const SplinePair& s, double c) {
    CurvePair curve;
    double guess = 0;
    for (int j = 0; j <= kKnotsAcross; ++j) {
        const double u = kWidth * j / kKnotsAcross;
        const double t = solveRising([&](double x) { return mapPoint(s, {x, c}).mean().u; }, u,
                                     j == 0 ? u : guess);
        guess = t + kWidth / kKnotsAcross;
        const Mapped m = mapPoint(s, {t, c});
        curve.left.push_back({u, m.left.v});
        curve.right.push_back({u, m.right.v});
    }
    return curve;
}

// Vertical curve from the template line u = d.
CurvePair verticalCurve(const SplinePair& s, double d) {
    // The mean face's curve: its template parameter at each row, and its x there.
    const auto meanAt = [&](double row, double guess) {
        const double t = solveRising([&](double y) { return mapPoint(s, {d, y}).mean().v; }, row,
                                     guess);
        return std::pair{t, mapPoint(s, {d, t}).mean().u};
    };
    // x of the curve on row `row` of one picture.
    const auto sideAt = [&](bool right, double row) {
        const auto [t, meanU] = meanAt(row, row);
        const Vec2 p = rowPoint(s, right, meanU, row, {d, t});
        const Mapped m = mapPoint(s, p);
        return (right ? m.right : m.left).u;
    };
    // The shift of each point's row (down in the left net, up in the right one)
    // that puts the two nets' mean on the mean face's curve, found by a few secant
    // steps within kMaxRowShift.
    std::array<double, kKnotsDown + 1> shift{};
    constexpr double spacing = kHeight / kKnotsDown;
    for (int j = 2; j <= kKnotsDown - 2; ++j) {
        const double row = spacing * j;
        const double meanU = meanAt(row, row).second;
        const auto miss = [&](double h) {
            return sideAt(false, row + h) + sideAt(true, row - h) - 2 * meanU;
        };
        const double f0 = miss(0);
        double a = 0, fa = f0, b = 0.5, fb = miss(0.5);
        for (int k = 0; k < 4 && std::fabs(fb - fa) > 1e-9 && std::fabs(fb) > 0.01; ++k) {
            const double c = std::clamp(b - fb * (b - a) / (fb - fa), -kMaxRowShift, kMaxRowShift);
            a = b, fa = fb, b = c, fb = miss(c);
        }
        shift[j] = std::fabs(fb) < std::fabs(f0) ? b : 0;
    }
    // Neighbouring shifts differ by at most kMaxShiftStep, and the first three and
    // last three points are evenly spaced in both nets, so that the ends' pieces,
    // whose phantom points mirror the next point, keep falling.
    for (int pass = 0; pass < 100; ++pass) {
        const std::array<double, kKnotsDown + 1> before = shift;
        shift[2] = std::clamp(shift[2], -2 * kMaxShiftStep, 2 * kMaxShiftStep);
        shift[kKnotsDown - 2] = std::clamp(shift[kKnotsDown - 2], -2 * kMaxShiftStep, 2 * kMaxShiftStep);
        for (int j = 3; j <= kKnotsDown - 2; ++j)
            shift[j] = std::clamp(shift[j], shift[j - 1] - kMaxShiftStep, shift[j - 1] + kMaxShiftStep);
        for (int j = kKnotsDown - 3; j >= 2; --j)
            shift[j] = std::clamp(shift[j], shift[j + 1] - kMaxShiftStep, shift[j + 1] + kMaxShiftStep);
        if (shift == before) break;
    }
    // Should the limits not have settled, no shift at all keeps the rows in order.
    bool settled = std::fabs(shift[2]) <= 2 * kMaxShiftStep + 1e-9 &&
                   std::fabs(shift[kKnotsDown - 2]) <= 2 * kMaxShiftStep + 1e-9;
    for (int j = 3; j <= kKnotsDown - 2; ++j)
        settled = settled && std::fabs(shift[j] - shift[j - 1]) <= kMaxShiftStep + 1e-9;
    if (!settled) shift.fill(0);
    shift[1] = shift[2] / 2;
    shift[kKnotsDown - 1] = shift[kKnotsDown - 2] / 2;
    CurvePair curve;
    for (int j = 0; j <= kKnotsDown; ++j) {
        const double row = spacing * j;
        curve.left.push_back({sideAt(false, row + shift[j]), row + shift[j]});
        curve.right.push_back({sideAt(true, row - shift[j]), row - shift[j]});
    }
    return curve;
}

// --- The template's lines ----------------------------------------------------------------

double meanCoordinate(const std::vector<Vec2>& t, std::initializer_list<int> ids, bool vertical) {
    double sum = 0;
    for (int i : ids) sum += vertical ? t[i].u : t[i].v;
    return sum / static_cast<double>(ids.size());
}

// Keeps lines in order, dropping the less important of two closer than kMinLineGap
// and those nearer an edge than that.
std::vector<double> keepApart(std::vector<Line> lines, double extent) {
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.priority < b.priority;
    });
    std::vector<double> kept;
    for (const Line& l : lines) {
        if (l.at < kMinLineGap * 2 || l.at > extent - kMinLineGap * 2) continue;
        bool crowded = false;
        for (double k : kept) crowded = crowded || std::fabs(k - l.at) < kMinLineGap;
        if (!crowded) kept.push_back(l.at);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Background lines on one side: between the outermost feature line at `from` and
// the panel's edge `distance` away, evenly, as few as keep each gap within
// kGapGrowth times the feature lines' gap next to them.
int backgroundCount(double distance, double gap) {
    int count = 0;
    while (count < kMaxFamily && distance / (count + 1) > kGapGrowth * gap) ++count;
    return count;
}

// The lines of a family: the feature lines (sorted) and `before` and `after`
// background lines evenly between them and the panel's edges.
std::vector<double> familyLines(const std::vector<double>& features, double extent, int before,
                                int after) {
    std::vector<double> lines;
    for (int i = 1; i <= before; ++i) lines.push_back(features.front() * i / (before + 1));
    lines.insert(lines.end(), features.begin(), features.end());
    const double rest = extent - features.back();
    for (int i = 1; i <= after; ++i) lines.push_back(features.back() + rest * i / (after + 1));
    return lines;
}

// A family's lines with background lines on both sides; `extra` more than the
// fewest, each given to the side whose gaps are widest.
std::vector<double> withBackground(const std::vector<double>& features, double extent,
                                   int extra) {
    if (features.empty()) {
        std::vector<double> even;
        for (int i = 1; i <= extra + 1; ++i) even.push_back(extent * i / (extra + 2));
        return even;
    }
    const double firstGap = features.size() > 1 ? features[1] - features[0] : extent / 8;
    const double lastGap =
        features.size() > 1 ? features.back() - features[features.size() - 2] : extent / 8;
    const double head = features.front(), tail = extent - features.back();
    int before = backgroundCount(head, firstGap), after = backgroundCount(tail, lastGap);
    for (int i = 0; i < extra; ++i) (head / (before + 1) >= tail / (after + 1) ? before : after)++;
    // Within a bank's room, the side whose gaps are narrowest gives up lines first.
    const int room = kMaxFamily - static_cast<int>(features.size());
    while (before + after > room) (after == 0 || (before > 0 && head / before <= tail / after) ? before : after)--;
    return familyLines(features, extent, before, after);
}

struct TemplateLines {
    std::vector<double> vertical;    // u, left to right
    std::vector<double> horizontal;  // v, top to bottom
};

TemplateLines templateLines(const std::vector<Vec2>& t) {
    const double mid = meanCoordinate(t, {27, 28, 29, 30, 33, 51, 57, 8}, true);
    const std::vector<Line> vertical = {
        {mid, 0},
        {meanCoordinate(t, {36, 37, 38, 39, 40, 41}, true), 1},
        {meanCoordinate(t, {42, 43, 44, 45, 46, 47}, true), 1},
        {meanCoordinate(t, {1, 2, 3}, true), 2},
        {meanCoordinate(t, {13, 14, 15}, true), 2},
        {meanCoordinate(t, {39, 31}, true), 3},
        {meanCoordinate(t, {42, 35}, true), 3},
        {meanCoordinate(t, {36, 17}, true), 4},
        {meanCoordinate(t, {45, 26}, true), 4},
        {t[48].u, 5},
        {t[54].u, 5},
    };
    const double brows = meanCoordinate(t, {17, 18, 19, 20, 21, 22, 23, 24, 25, 26}, false);
    const double eyes = meanCoordinate(t, {36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47}, false);
    const double noseBase = meanCoordinate(t, {31, 32, 33, 34, 35}, false);
    const double mouth = meanCoordinate(t, {48, 54, 60, 61, 62, 63, 64, 65, 66, 67}, false);
    const double chin = t[8].v;
    // Hairline to brows is about as long as brows to nose base and nose base to
    // chin: the upper third of a face, taken as the mean of the other two.
    const double hairline = brows - 0.5 * (chin - brows);
    const std::vector<Line> horizontal = {
        {eyes, 0},
        {mouth, 1},
        {noseBase, 2},
        {brows, 3},
        {chin, 4},
        {hairline, 5},
        {0.5 * (eyes + noseBase), 6},
        {0.5 * (hairline + brows), 7},
        {meanCoordinate(t, {50, 51, 52}, false), 8},
        {meanCoordinate(t, {56, 57, 58}, false), 8},
        {0.5 * (meanCoordinate(t, {56, 57, 58}, false) + chin), 9},
    };
    const std::vector<double> v = keepApart(vertical, kWidth);
    const std::vector<double> h = keepApart(horizontal, kHeight);
    // A bank holds as many horizontal curves as vertical ones, or one more with
    // the current (empty) curve: horizontal = vertical or vertical - 1 here. The
    // family short of that gets more background lines.
    int moreVertical = 0, moreHorizontal = 0;
    TemplateLines lines;
    for (int i = 0; i <= 2 * kMaxFamily; ++i) {
        lines.vertical = withBackground(v, kWidth, moreVertical);
        lines.horizontal = withBackground(h, kHeight, moreHorizontal);
        const int nv = static_cast<int>(lines.vertical.size());
        const int nh = static_cast<int>(lines.horizontal.size());
        if (nh == nv || nh == nv - 1) break;
        if (nh < nv - 1) ++moreHorizontal;
        else ++moreVertical;
    }
    return lines;
}

// --- Assembling the net ---------------------------------------------------------------

NetCurve netCurve(const std::vector<Vec2>& points, int panelLeft) {
    NetCurve c;
    for (const Vec2& p : points) {
        NetPoint q;
        q.x = static_cast<float>(panelLeft + p.u);
        q.y = static_cast<float>(kPanelTop - p.v);
        c.points.push_back(q);
    }
    return c;
}

NetFile assemble(const SplinePair& s, const TemplateLines& lines) {
    NetFile net;
    net.verticalCount = static_cast<int>(lines.vertical.size());
    for (double d : lines.vertical) {
        const CurvePair c = verticalCurve(s, d);
        net.leftNet.push_back(netCurve(c.left, leftPanel.x1));
        net.rightNet.push_back(netCurve(c.right, rightPanel.x1));
    }
    // Bottom-most first.
    for (auto it = lines.horizontal.rbegin(); it != lines.horizontal.rend(); ++it) {
        const CurvePair c = horizontalCurve(s, *it);
        net.leftNet.push_back(netCurve(c.left, leftPanel.x1));
        net.rightNet.push_back(netCurve(c.right, rightPanel.x1));
    }
    net.leftNet.emplace_back();
    net.rightNet.emplace_back();
    return net;
}

}  // namespace

std::string buildFaceNet(const PictureFace& left, const PictureFace& right, NetFile& net) {
    if (left.width <= 0 || left.height <= 0 || right.width <= 0 || right.height <= 0)
        return "the pictures' sizes are not known";
    std::vector<Vec2> l(kFaceLandmarks), r(kFaceLandmarks), m(kFaceLandmarks);
    for (int i = 0; i < kFaceLandmarks; ++i) {
        l[i] = panelPoint(left.landmarks[i], left.width, left.height);
        r[i] = panelPoint(right.landmarks[i], right.width, right.height);
        m[i] = 0.5 * (l[i] + r[i]);
    }
    // The template: the mean face turned level about its centre.
    Vec2 eyeL, eyeR, centre;
    for (int i = 36; i < 42; ++i) eyeL = eyeL + (1.0 / 6) * m[i];
    for (int i = 42; i < 48; ++i) eyeR = eyeR + (1.0 / 6) * m[i];
    for (const Vec2& p : m) centre = centre + (1.0 / kFaceLandmarks) * p;
    const double eyeDistance = length(eyeR - eyeL);
    if (!(eyeDistance > 1.0)) return "the faces' eyes are not apart";
    const double roll = std::atan2(eyeR.v - eyeL.v, eyeR.u - eyeL.u);
    const double c = std::cos(-roll), sn = std::sin(-roll);
    std::vector<Vec2> t(kFaceLandmarks);
    for (int i = 0; i < kFaceLandmarks; ++i) {
        const Vec2 d = m[i] - centre;
        t[i] = centre + Vec2{c * d.u - sn * d.v, sn * d.u + c * d.v};
    }

    // Spline centres: the landmarks (one of any two that nearly coincide), then the
    // panel's edges where no face is near.
    std::vector<Vec2> from, toLeft, toRight;
    for (int i = 0; i < kSplineLandmarks; ++i) {
        bool near = false;
        for (const Vec2& f : from) near = near || length(f - t[i]) < 1.0;
        if (near) continue;
        from.push_back(t[i]);
        toLeft.push_back(l[i]);
        toRight.push_back(r[i]);
    }
    const auto clear = [&](Vec2 p) {
        for (int i = 0; i < kFaceLandmarks; ++i)
            if (length(p - t[i]) < kEdgeClearance * eyeDistance ||
                length(p - l[i]) < kEdgeClearance * eyeDistance ||
                length(p - r[i]) < kEdgeClearance * eyeDistance)
                return false;
        return true;
    };
    std::vector<Vec2> edge;
    for (double u = 0; u <= kWidth + 1e-9; u += kWidth / std::round(kWidth / kEdgeStep)) {
        edge.push_back({u, 0});
        edge.push_back({u, kHeight});
    }
    for (double v = kEdgeStep; v < kHeight - 1e-9; v += kHeight / std::round(kHeight / kEdgeStep)) {
        edge.push_back({0, v});
        edge.push_back({kWidth, v});
    }
    for (const Vec2& p : edge)
        if (clear(p)) {
            from.push_back(p);
            toLeft.push_back(p);
            toRight.push_back(p);
        }

    const TemplateLines lines = templateLines(t);
    // Interpolating splines first; where they fold the net, smoother ones.
    std::string reason = "no spline could be fitted";
    for (double smoothing : {0.0, 0.001, 0.01, 0.1, 1.0, 10.0, 100.0}) {
        SplinePair s;
        if (!fitSplines(from, toLeft, toRight, smoothing, s)) continue;
        NetFile candidate = assemble(s, lines);
        reason = checkNetFile(candidate, kMinGap);
        if (reason.empty()) {
            net = std::move(candidate);
            return "";
        }
    }
    return "no net without folds fits these faces (" + reason + ")";
}

}  // namespace mw
