// The net proposed from two faces, on landmark sets placed by hand: the nets pair,
// run edge to edge, keep their curves apart at every t, and follow the faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "faces/faces.h"

namespace {

using mw::FacePoint;
using mw::NetFile;
using mw::PictureFace;

// A face of 68 landmarks in units of its eye distance: eyes level, the point between
// them at the origin, y downwards (read off a photo's landmarks and rounded).
constexpr std::array<std::array<double, 2>, mw::kFaceLandmarks> kFace = {{
    {-1.06, 0.07}, {-1.03, 0.35}, {-0.98, 0.61}, {-0.93, 0.88}, {-0.86, 1.14}, {-0.74, 1.37},
    {-0.55, 1.54}, {-0.30, 1.65}, {-0.02, 1.68}, {0.27, 1.66},  {0.51, 1.55},  {0.70, 1.39},
    {0.85, 1.16},  {0.95, 0.92},  {1.01, 0.65},  {1.06, 0.37},  {1.08, 0.07},  {-0.92, -0.10},
    {-0.82, -0.28}, {-0.63, -0.37}, {-0.43, -0.35}, {-0.25, -0.27}, {0.24, -0.29}, {0.42, -0.38},
    {0.62, -0.39}, {0.81, -0.31}, {0.91, -0.13}, {0.01, -0.04}, {0.01, 0.16},  {0.01, 0.36},
    {0.02, 0.55},  {-0.25, 0.64}, {-0.12, 0.69}, {0.01, 0.73},  {0.14, 0.70},  {0.25, 0.66},
    {-0.67, 0.02}, {-0.57, -0.06}, {-0.44, -0.06}, {-0.32, 0.02}, {-0.44, 0.04}, {-0.57, 0.05},
    {0.32, 0.03},  {0.44, -0.07}, {0.57, -0.06}, {0.67, 0.02},  {0.57, 0.04},  {0.44, 0.04},
    {-0.43, 1.04}, {-0.28, 0.97}, {-0.13, 0.95}, {-0.01, 0.98}, {0.11, 0.96},  {0.26, 0.98},
    {0.41, 1.04},  {0.26, 1.14},  {0.11, 1.18},  {-0.01, 1.19}, {-0.14, 1.17}, {-0.29, 1.12},
    {-0.38, 1.03}, {-0.13, 1.03}, {-0.01, 1.05}, {0.11, 1.04},  {0.35, 1.04},  {0.11, 1.06},
    {-0.01, 1.07}, {-0.13, 1.05},
}};

// The face on a picture of width x height: between its eyes at (x, y), eyes
// `eyes` pixels apart, turned clockwise on the screen by `degrees`.
PictureFace placeFace(int width, int height, double x, double y, double eyes, double degrees) {
    PictureFace f;
    f.width = width;
    f.height = height;
    f.facesFound = 1;
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < mw::kFaceLandmarks; ++i) {
        const double u = kFace[i][0] * eyes, v = kFace[i][1] * eyes;
        f.landmarks[i] = {x + c * u - s * v, y + s * u + c * v};
    }
    return f;
}

// Where the curve of the net crosses a scan line: the x of vertical curve k at
// window row y, sampled along straight pieces between its points (close enough
// for a test that allows pixels).
double crossingX(const mw::NetCurve& c, double y) {
    for (size_t j = 1; j < c.points.size(); ++j) {
        const mw::NetPoint& a = c.points[j - 1];
        const mw::NetPoint& b = c.points[j];
        if ((a.y - y) * (b.y - y) <= 0 && a.y != b.y)
            return a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x);
    }
    return NAN;
}

// Window coordinates of a landmark on the left (panelLeft 50) or right (850) panel.
FacePoint onPanel(const PictureFace& f, int i, int panelLeft) {
    return {panelLeft + (f.landmarks[i].x + 0.5) * 350.0 / f.width,
            500 - (f.landmarks[i].y + 0.5) * 400.0 / f.height};
}

struct Pair {
    const char* name;
    PictureFace left, right;
};

// Upright faces apart on the panel, a face tilted 35 degrees against an upright
// one, and two faces of different sizes on pictures of different shapes.
const std::array<Pair, 3> kPairs = {{
    {"upright, apart", placeFace(600, 800, 290, 330, 120, 0), placeFace(600, 800, 330, 380, 120, 0)},
    {"tilted 35 degrees", placeFace(600, 800, 300, 340, 120, 0),
     placeFace(600, 800, 300, 340, 120, 35)},
    {"different sizes", placeFace(1200, 900, 600, 380, 150, 0),
     placeFace(500, 700, 240, 300, 120, -10)},
}};

TEST(FaceNet, HandPlacedFacesGivePairedNetsWithoutFoldsAtEveryT) {
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.name);
        NetFile net;
        ASSERT_EQ(mw::buildFaceNet(pair.left, pair.right, net), "");
        // Pairing, edge to edge, order and gap on every scan line, for the left and
        // right nets and the intermediate ones at t = 0, 0.025, ... 0.5 ... 1.
        EXPECT_EQ(mw::checkNetFile(net, 1.0f), "");
        const std::vector<float> times = mw::checkedMorphTimes();
        for (float t : {0.0f, 0.5f, 1.0f})
            EXPECT_NE(std::find(times.begin(), times.end(), t), times.end()) << t;
        // A bank the window can hold, the current curve last and empty, as the window
        // saves a net.
        const int n = static_cast<int>(net.leftNet.size());
        EXPECT_LE(n, mw::kMaxCurvesPerBank);
        EXPECT_EQ(net.verticalCount, n / 2);
        EXPECT_GE(net.verticalCount, 9);
        EXPECT_TRUE(net.leftNet.back().points.empty());
        EXPECT_TRUE(net.rightNet.back().points.empty());
    }
}

TEST(FaceNet, CurvesFollowEachFaceLandmarkForLandmark) {
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.name);
        NetFile net;
        ASSERT_EQ(mw::buildFaceNet(pair.left, pair.right, net), "");
        // The nose's tip (30) lies on one vertical curve of each net, the same curve;
        // landmarks are followed, not the place where the other face is.
        const FacePoint l = onPanel(pair.left, 30, 50), r = onPanel(pair.right, 30, 850);
        int nearest = -1;
        double best = 1e9;
        for (int k = 0; k < net.verticalCount; ++k) {
            const double d = std::fabs(crossingX(net.leftNet[k], l.y) - l.x);
            if (d < best) best = d, nearest = k;
        }
        EXPECT_LT(best, 3.0);
        EXPECT_LT(std::fabs(crossingX(net.rightNet[nearest], r.y) - r.x), 3.0);
    }
}

// The checks themselves: a good net spoiled one way at a time is caught, on the
// net the fault is in.
TEST(FaceNet, ChecksCatchCrossingsTurnsShortCurvesAndUnpairedNets) {
    NetFile good;
    ASSERT_EQ(mw::buildFaceNet(kPairs[0].left, kPairs[0].right, good), "");
    struct Spoil {
        const char* name;
        void (*spoil)(NetFile&);
        const char* reason;
    };
    const Spoil spoils[] = {
        {"two vertical curves swapped on the right", [](NetFile& n) {
             std::swap(n.rightNet[3], n.rightNet[4]);
         }, "right net: vertical curve 4 of"},
        {"a horizontal curve pushed through its neighbour on the left", [](NetFile& n) {
             for (mw::NetPoint& p : n.leftNet[n.verticalCount + 2].points) p.y += 60;
         }, "left net: horizontal curve 3 of"},
        {"a vertical curve that turns back", [](NetFile& n) {
             n.leftNet[2].points[5].y = n.leftNet[2].points[3].y + 1;
         }, "left net: vertical curve 3 of"},
        {"a curve stopping short of the edge", [](NetFile& n) {
             n.leftNet[n.verticalCount].points.back().x -= 5;
         }, "does not run from edge to edge"},
        {"nets that do not pair", [](NetFile& n) { n.rightNet[0].points.pop_back(); },
         "curve 1 has different numbers of points in the nets"},
    };
    for (const Spoil& s : spoils) {
        SCOPED_TRACE(s.name);
        NetFile net = good;
        s.spoil(net);
        EXPECT_NE(mw::checkNetFile(net).find(s.reason), std::string::npos) << mw::checkNetFile(net);
    }
}

TEST(FaceNet, FacesWithoutSizeOrEyesApartAreRefused) {
    NetFile net;
    PictureFace noSize = placeFace(600, 800, 300, 300, 100, 0);
    noSize.width = 0;
    EXPECT_NE(mw::buildFaceNet(noSize, kPairs[0].right, net), "");
    const PictureFace point = placeFace(600, 800, 300, 300, 0, 0);
    EXPECT_NE(mw::buildFaceNet(point, point, net), "");
    EXPECT_TRUE(net.leftNet.empty());
}

}  // namespace
