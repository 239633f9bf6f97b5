// scene.cpp -- everything drawn over and around the three pictures except text and
// the slider: panel outlines, the curves of all three banks with their points,
// tangent lines and segments, and the crossing overlay.
//
// Drawing a curve is not free of side effects: point by point it has the curve's
// values derived into the curve store (curves.h: derivePoint) and then draws the
// pieces there with what the store holds at that moment, so a piece may be drawn
// with a neighbour's tangent from the previous pass; the next pass draws it fresh.
// The intermediate bank and the morph engine read the derived values, so they are
// as fresh as the last display pass.
#include <algorithm>
#include <climits>
#include <cmath>

#include "curvemath/curvemath.h"
#include "curves/curves.h"
#include "morph/morph.h"
#include "panels/panels.h"

namespace mw {

namespace {

// Truncates toward zero. Tangent ends and phantoms can be huge or NaN; those get
// a defined result (NaN 0, out-of-range values the nearest int) instead of an
// undefined conversion. Ordinary values truncate exactly as a cast does.
int truncateToInt(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT_MAX;
    if (v < -2147483648.0f) return INT_MIN;
    return static_cast<int>(v);
}

struct Vec {
    float x;
    float y;
};

// What one drawCurve call shows; stores happen whatever is shown.
struct Switches {
    bool segments;
    bool points;
    bool tangents;
};

Switches switchesFor(bool intermediate, const DisplaySettings& shown) {
    if (intermediate && !shown.showIntermediate) return {false, false, false};
    return {shown.showCurves, shown.showPoints, shown.showTangents};
}

Vec pointOf(int c, int k) {
    const int s = slotOf(c, k);
    return {store.controlPoints[s], store.controlPoints[s + 1]};
}

Vec tangentOf(int c, int k) {
    const int s = slotOf(c, k);
    return {store.tangents[s], store.tangents[s + 1]};
}

// The piece as the store holds its points and tangents now.
void drawPiece(int c, const CurvePiece& piece) {
    const int k = piece.from;
    if (piece.hermite) {
        const Vec a = pointOf(c, k), b = pointOf(c, k + 1);
        const Vec ta = tangentOf(c, k), tb = tangentOf(c, k + 1);
        drawHermiteSegment(a.x, a.y, b.x, b.y, ta.x, ta.y, tb.x, tb.y);
        return;
    }
    const Vec a = pointOf(c, k - 1), b = pointOf(c, k), d = pointOf(c, k + 1),
              e = pointOf(c, k + 2);
    drawCatmullRomSegment(a.x, a.y, b.x, b.y, d.x, d.y, e.x, e.y);
}

}  // namespace

void drawControlPoint(char colour, float size, int x, int y) {
    switch (colour) {
        case 'b': glColor3f(0, 0, 1); break;
        case 'g': glColor3f(0, 1, 0); break;
        case 'k': glColor3f(0, 0, 0); break;
        case 'r': glColor3f(1, 0, 0); break;
        case 'w': glColor3f(1, 1, 1); break;
        case 'y': glColor3f(1, 1, 0); break;
        default: break;  // keep the current colour
    }
    glPointSize(size);
    glBegin(GL_POINTS);
    glVertex2i(x, y);
    glEnd();
}

// The line keeps the tangent's full length; only its end dot sits on whole pixels.
void drawTangentLine(float x0, float y0, float x1, float y1) {
    glColor3f(1, 0, 0);
    glBegin(GL_LINES);
    glVertex3f(x0, y0, 0);
    glVertex3f(x1, y1, 0);
    glEnd();
    drawControlPoint('r', 3.0f, truncateToInt(x1), truncateToInt(y1));
}

// The polygon mode is GL_LINE after the image quads, so these are outlines.
void drawPanelFrames() {
    glColor3f(1, 1, 1);
    for (const PanelRange& panel : {leftPanel, morphPanel, rightPanel}) {
        const float x1 = static_cast<float>(panel.x1), x2 = static_cast<float>(panel.x2);
        glBegin(GL_QUADS);
        glVertex2f(x1, kPanelBottom);
        glVertex2f(x1, kPanelTop);
        glVertex2f(x2, kPanelTop);
        glVertex2f(x2, kPanelBottom);
        glEnd();
    }
}

// Called by the display pass for the left and right banks (intermediate off), then
// for the intermediate bank (intermediate on), whether or not morphing has started.
// The values are derived whatever is shown.
void drawCurve(int c, bool intermediate, const DisplaySettings& shown) {
    if (c < 0 || c >= kCurveNumbers) return;
    const int n = store.pointCount[c];
    if (n < 0 || n > kMaxPointsPerCurve) return;
    const Switches show = switchesFor(intermediate, shown);
    for (int k = 0; k < n; ++k) {
        if (show.points) {
            const Vec p = pointOf(c, k);
            drawControlPoint('g', 6.0f, truncateToInt(p.x), truncateToInt(p.y));
        }
        const DerivedPoint derived = derivePoint(store, c, k, intermediate);
        for (int i = 0; i < derived.tangentLineCount && show.tangents; ++i) {
            const int at = derived.tangentLines[i];
            const Vec p = pointOf(c, at), v = tangentOf(c, at);
            drawTangentLine(p.x, p.y, p.x + v.x, p.y + v.y);
        }
        for (int i = 0; i < derived.pieceCount && show.segments; ++i)
            drawPiece(c, derived.pieces[i]);
    }
}

void drawIntersections() {
    const RecordedCrossings crossings = recordedCrossings();
    for (int k = 0; k + 1 < crossings.count; k += 2) {
        drawControlPoint('y', 3.0f, truncateToInt(crossings.points[k]),
                         truncateToInt(crossings.points[k + 1]));
    }
}

}  // namespace mw
