// checks.cpp -- whether a net warps without folds: its curves as the morph engine
// evaluates them (Catmull-Rom pieces through the points, with the phantom end
// points the curves derive), their crossings with every scan line of the panel,
// and the intermediate nets between the two, built by the engine itself.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "curvemath/curvemath.h"
#include "curves/curves.h"
#include "faces/faces.h"
#include "layout/layout.h"
#include "morph/morph.h"

namespace mw {

namespace {

// Samples taken along each piece of a curve; between two the curve is read as
// straight (well under a tenth of a pixel off for pieces of a few dozen pixels).
constexpr int kSamplesPerPiece = 32;
// Scan lines tried per GL pixel of the panel.
constexpr int kLinesPerPixel = 2;
constexpr int kMorphTimeSteps = 40;

struct Point2 {
    float x = 0, y = 0;
};

// Curve c of s from its first point to its last, sampled piece by piece, with the
// phantom end points its derivation left.
std::vector<Point2> sampleCurve(const CurveStore& s, int c) {
    const int n = s.pointCount[c];
    const auto point = [&](int j) {
        return Point2{s.controlPoints[slotOf(c, j)], s.controlPoints[slotOf(c, j) + 1]};
    };
    std::vector<Point2> samples;
    for (int k = 0; k + 1 < n; ++k) {
        const Point2 a = point(k - 1), b = point(k), e = point(k + 1), f = point(k + 2);
        const CatmullRomCoefficients cx = catmullRomCoefficients(a.x, b.x, e.x, f.x);
        const CatmullRomCoefficients cy = catmullRomCoefficients(a.y, b.y, e.y, f.y);
        for (int i = k == 0 ? 0 : 1; i <= kSamplesPerPiece; ++i) {
            const float t = static_cast<float>(i) / kSamplesPerPiece;
            samples.push_back({catmullRomAt(cx, t), catmullRomAt(cy, t)});
        }
    }
    return samples;
}

std::string at(float x, float y) {
    char text[64];
    std::snprintf(text, sizeof text, " near (%.1f, %.1f)", x, y);
    return text;
}

std::string curveName(bool vertical, int index, int count) {
    return std::string(vertical ? "vertical" : "horizontal") + " curve " + std::to_string(index + 1) +
           " of " + std::to_string(count);
}

// The crossing of a sampled curve, whose `along` coordinate runs monotonically
// (rising when rising is set), with the line along = v: the other coordinate.
float crossingOf(const std::vector<Point2>& s, bool vertical, float v) {
    const auto along = [&](const Point2& p) { return vertical ? p.y : p.x; };
    const auto other = [&](const Point2& p) { return vertical ? p.x : p.y; };
    size_t lo = 0, hi = s.size() - 1;
    // Vertical curves fall along y, horizontal ones rise along x.
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        const bool before = vertical ? along(s[mid]) >= v : along(s[mid]) <= v;
        (before ? lo : hi) = mid;
    }
    const float a = along(s[lo]), b = along(s[hi]);
    const float f = a == b ? 0.0f : (v - a) / (b - a);
    return other(s[lo]) + f * (other(s[hi]) - other(s[lo]));
}

// One family, curves first .. end - 1 of s: sampled, checked to run once across
// every line, then line by line for order and gap.
std::string checkFamily(const CurveStore& s, int first, int end, bool vertical, int panelLeft,
                        float minGap) {
    const float near = vertical ? static_cast<float>(kPanelTop) : static_cast<float>(panelLeft);
    const float far =
        vertical ? static_cast<float>(kPanelBottom) : static_cast<float>(panelLeft + kPanelWidth);
    const int count = end - first;
    std::vector<std::vector<Point2>> sampled;
    for (int i = first; i < end; ++i) {
        const std::string name = curveName(vertical, i - first, count);
        const int n = s.pointCount[i];
        if (n < 3) return name + " has fewer than 3 points";
        const Point2 a{s.controlPoints[slotOf(i, 0)], s.controlPoints[slotOf(i, 0) + 1]};
        const Point2 b{s.controlPoints[slotOf(i, n - 1)], s.controlPoints[slotOf(i, n - 1) + 1]};
        if (vertical ? !(a.y >= near && b.y <= far) : !(a.x <= near && b.x >= far))
            return name + " does not run from edge to edge of its panel";
        std::vector<Point2> line = sampleCurve(s, i);
        for (size_t k = 1; k < line.size(); ++k) {
            const bool onward = vertical ? line[k].y < line[k - 1].y : line[k].x > line[k - 1].x;
            if (!onward || !std::isfinite(line[k].x) || !std::isfinite(line[k].y))
                return name + " turns back" + at(line[k].x, line[k].y);
        }
        sampled.push_back(std::move(line));
    }
    const int extent = vertical ? kPanelHeight : kPanelWidth;
    for (int k = 0; k < extent * kLinesPerPixel; ++k) {
        const float v = vertical ? far + static_cast<float>(k) / kLinesPerPixel
                                 : near + static_cast<float>(k) / kLinesPerPixel;
        for (int i = 1; i < count; ++i) {
            const float a = crossingOf(sampled[i - 1], vertical, v);
            const float b = crossingOf(sampled[i], vertical, v);
            if (b - a < minGap) {
                char gap[48];
                std::snprintf(gap, sizeof gap, " are %.1f pixels apart", b - a);
                return curveName(vertical, i - 1, count) + " and the next" +
                       (b < a ? std::string(" cross") : std::string(gap)) +
                       (vertical ? at(a, v) : at(v, a));
            }
        }
    }
    return "";
}

// One net of s, its curves first .. first + count - 1 (the first half, rounded
// down, vertical), the empty current curve at its end allowed.
std::string checkPanelNet(const CurveStore& s, int first, int count, int panelLeft, float minGap) {
    const int vertical = count / 2;
    int end = first + count;
    if (count > 0 && s.pointCount[end - 1] == 0) --end;  // the current curve, ended
    std::string reason = checkFamily(s, first, first + vertical, true, panelLeft, minGap);
    if (reason.empty()) reason = checkFamily(s, first + vertical, end, false, panelLeft, minGap);
    return reason;
}

}  // namespace

std::vector<float> checkedMorphTimes() {
    std::vector<float> times;
    for (int i = 0; i <= kMorphTimeSteps; ++i)
        times.push_back(static_cast<float>(i) / static_cast<float>(kMorphTimeSteps));
    return times;
}

std::string checkNetFile(const NetFile& net, float minGap) {
    const size_t n = net.leftNet.size();
    if (net.rightNet.size() != n) return "the two nets have different numbers of curves";
    if (n > static_cast<size_t>(kMaxCurvesPerBank)) return "a net has more curves than a bank holds";
    if (net.verticalCount != static_cast<int>(n / 2))
        return "the first half of the curves are not the vertical ones";
    for (size_t i = 0; i < n; ++i) {
        if (net.leftNet[i].points.size() != net.rightNet[i].points.size())
            return "curve " + std::to_string(i + 1) + " has different numbers of points in the nets";
        if (net.leftNet[i].points.size() > static_cast<size_t>(kMaxPointsPerCurve))
            return "curve " + std::to_string(i + 1) + " has more points than a curve holds";
    }
    // The nets as a net file opened in the window leaves them, and the intermediate
    // nets as the display pass builds them.
    const auto s = std::make_unique<CurveStore>();
    putNetIntoStore(net, *s);
    const int curves = s->curveCount / 2;
    for (int c = 0; c < 2 * curves; ++c) deriveCurve(*s, c, false);
    std::string reason = checkPanelNet(*s, 0, curves, leftPanel.x1, minGap);
    if (!reason.empty()) return "left net: " + reason;
    reason = checkPanelNet(*s, curves, curves, rightPanel.x1, minGap);
    if (!reason.empty()) return "right net: " + reason;
    for (float t : checkedMorphTimes()) {
        buildIntermediateNet(*s, t);
        for (int c = 2 * curves; c < 3 * curves; ++c) deriveCurve(*s, c, true);
        reason = checkPanelNet(*s, 2 * curves, curves, morphPanel.x1, minGap);
        if (!reason.empty()) {
            char when[40];
            std::snprintf(when, sizeof when, "intermediate net at t = %g: ", static_cast<double>(t));
            return when + reason;
        }
    }
    return "";
}

}  // namespace mw
