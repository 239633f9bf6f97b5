// checks.cpp -- whether a net warps without folds: its curves as the morph engine
// evaluates them (Catmull-Rom pieces through the points, with the phantom end
// points the drawing derives), their crossings with every scan line of the panel,
// and the intermediate nets between the two.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/state.h"
#include "curvemath/curvemath.h"
#include "faces/faces.h"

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

// A curve's points with its phantom end points: element 0 the leading one, element
// n + 1 the trailing one, as the drawing derives them for a curve whose tangents
// were not set by hand (a kept leading phantom point is used as it is).
std::vector<Point2> withPhantoms(const NetCurve& c) {
    const size_t n = c.points.size();
    std::vector<Point2> p(n + 2);
    for (size_t j = 0; j < n; ++j) p[j + 1] = {c.points[j].x, c.points[j].y};
    if (n < 3) return p;
    if (c.hasLead) {
        p[0] = {c.leadX, c.leadY};
    } else {
        const Point2 p0 = p[1], p1 = p[2], p2 = p[3];
        const Point2 d{(2.0f * p1.x - p2.x - p0.x) / 2.0f, (2.0f * p1.y - p2.y - p0.y) / 2.0f};
        p[0] = {p1.x - 2.0f * d.x, p1.y - 2.0f * d.y};
    }
    const Point2 last = p[n], prev = p[n - 1], prev2 = p[n - 2];
    const Point2 d{(last.x - prev2.x) / 2.0f, (last.y - prev2.y) / 2.0f};
    p[n + 1] = {2.0f * last.x - prev.x - 2.0f * d.x, 2.0f * last.y - prev.y - 2.0f * d.y};
    return p;
}

// The curve from its first point to its last, sampled piece by piece.
std::vector<Point2> sampleCurve(const NetCurve& c) {
    const std::vector<Point2> p = withPhantoms(c);
    const int n = static_cast<int>(c.points.size());
    std::vector<Point2> samples;
    for (int k = 0; k + 1 < n; ++k) {
        const Point2 a = p[k], b = p[k + 1], e = p[k + 2], f = p[k + 3];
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

// One family: sampled, checked to run once across every line, then line by line
// for order and gap.
std::string checkFamily(const std::vector<NetCurve>& curves, int first, int end, bool vertical,
                        int panelLeft, float minGap) {
    const float near = vertical ? static_cast<float>(kPanelTop) : static_cast<float>(panelLeft);
    const float far =
        vertical ? static_cast<float>(kPanelBottom) : static_cast<float>(panelLeft + kPanelWidth);
    const int count = end - first;
    std::vector<std::vector<Point2>> sampled;
    for (int i = first; i < end; ++i) {
        const std::string name = curveName(vertical, i - first, count);
        const NetCurve& c = curves[i];
        if (c.points.size() < 3) return name + " has fewer than 3 points";
        const NetPoint& a = c.points.front();
        const NetPoint& b = c.points.back();
        if (vertical ? !(a.y >= near && b.y <= far) : !(a.x <= near && b.x >= far))
            return name + " does not run from edge to edge of its panel";
        std::vector<Point2> s = sampleCurve(c);
        for (size_t k = 1; k < s.size(); ++k) {
            const bool onward = vertical ? s[k].y < s[k - 1].y : s[k].x > s[k - 1].x;
            if (!onward || !std::isfinite(s[k].x) || !std::isfinite(s[k].y))
                return name + " turns back" + at(s[k].x, s[k].y);
        }
        sampled.push_back(std::move(s));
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

}  // namespace

std::vector<NetCurve> intermediateCurves(const NetFile& net, float t) {
    std::vector<NetCurve> out;
    const size_t n = std::min(net.leftNet.size(), net.rightNet.size());
    const double shift = static_cast<double>(t) - 0.5;
    for (size_t i = 0; i < n; ++i) {
        const std::vector<Point2> l = withPhantoms(net.leftNet[i]);
        const std::vector<Point2> r = withPhantoms(net.rightNet[i]);
        const size_t count = std::min(l.size(), r.size()) - 2;
        NetCurve m;
        // The leading phantom point (element 0) and every point, as the engine
        // interpolates them; each half-sum and difference a float first.
        for (size_t j = 0; j <= count; ++j) {
            const float halfX = (l[j].x + r[j].x) * 0.5f;
            const float halfY = (l[j].y + r[j].y) * 0.5f;
            const float diffX = r[j].x - (l[j].x + static_cast<float>(kMirrorOffset));
            const float diffY = r[j].y - l[j].y;
            const float x = static_cast<float>(halfX + diffX * shift);
            const float y = static_cast<float>(halfY + diffY * shift);
            if (j == 0) {
                m.hasLead = count >= 3;
                m.leadX = x;
                m.leadY = y;
            } else {
                NetPoint p;
                p.x = x;
                p.y = y;
                m.points.push_back(p);
            }
        }
        out.push_back(std::move(m));
    }
    return out;
}

std::string checkPanelNet(const std::vector<NetCurve>& curves, int verticalCount, int panelLeft,
                          float minGap) {
    int end = static_cast<int>(curves.size());
    if (end > 0 && curves.back().points.empty()) --end;  // the current curve, ended
    if (verticalCount < 0 || verticalCount > end) return "the vertical curves are miscounted";
    std::string reason = checkFamily(curves, 0, verticalCount, true, panelLeft, minGap);
    if (reason.empty()) reason = checkFamily(curves, verticalCount, end, false, panelLeft, minGap);
    return reason;
}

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
    std::string reason = checkPanelNet(net.leftNet, net.verticalCount, leftPanel.x1, minGap);
    if (!reason.empty()) return "left net: " + reason;
    reason = checkPanelNet(net.rightNet, net.verticalCount, rightPanel.x1, minGap);
    if (!reason.empty()) return "right net: " + reason;
    for (float t : checkedMorphTimes()) {
        reason = checkPanelNet(intermediateCurves(net, t), net.verticalCount, morphPanel.x1, minGap);
        if (!reason.empty()) {
            char when[40];
            std::snprintf(when, sizeof when, "intermediate net at t = %g: ", t);
            return when + reason;
        }
    }
    return "";
}

}  // namespace mw
