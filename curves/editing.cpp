// editing.cpp -- the mouse gestures on the nets: clicks add point pairs, right
// clicks delete points or end the current curve, drags move a point or a tangent
// handle. Every edit is a step of the history.
#include <GL/freeglut.h>

#include <cmath>

#include "curves/curves.h"

namespace mw {

DragState drag;

namespace {

// Strictly closer than `radius` in x and in y, compared in float.
bool within(float px, float py, int x, int y, int radius) {
    const float r = static_cast<float>(radius);
    return std::fabs(px - static_cast<float>(x)) < r && std::fabs(py - static_cast<float>(y)) < r;
}

void resetDrag() {
    drag.leftButtonDown = 0;
    drag.dragging = 0;
    drag.pickRadius = kPickRadius;
    drag.selectedPoint = kNoSlot;
    drag.selectedTangent = kNoSlot;
}

bool nothingHeld() {
    return drag.selectedPoint == kNoSlot && drag.selectedTangent == kNoSlot;
}

// Deletes every point of the left and right banks within reach of (x, y) with
// its partner. The point that moves into a deleted position is not tested again
// in this pass. Returns whether anything was deleted.
bool deletePointsAt(int x, int y) {
    bool pointDeleted = false;
    for (int c = 0; c < store.curveCount; ++c) {
        for (int j = 0; j < store.pointCount[c]; ++j) {
            const int s = slotOf(c, j);
            if (!within(store.controlPoints[s], store.controlPoints[s + 1], x, y, drag.pickRadius))
                continue;
            removePointPair(c, j);
            pointDeleted = true;
            glutPostRedisplay();
        }
    }
    return pointDeleted;
}

// One motion event's scan in store order: the first point or tangent handle in
// reach is taken, and once something is held only that one follows the pointer.
// Taking it begins the drag's step of the history.
void takeOrMovePointOrHandle(int x, int y) {
    for (int c = 0; c < store.curveCount; ++c) {
        for (int j = 0; j < store.pointCount[c]; ++j) {
            const int s = slotOf(c, j);
            const float px = store.controlPoints[s];
            const float py = store.controlPoints[s + 1];
            if (within(px, py, x, y, drag.pickRadius) &&
                (nothingHeld() || drag.selectedPoint == s)) {
                if (nothingHeld()) beginEdit();
                store.controlPoints[s] = static_cast<float>(x);
                store.controlPoints[s + 1] = static_cast<float>(y);
                drag.dragging = 1;
                drag.selectedPoint = s;
                glutPostRedisplay();
            } else if (within(px + store.tangents[s], py + store.tangents[s + 1], x, y,
                              drag.pickRadius) &&
                       (nothingHeld() || drag.selectedTangent == s)) {
                if (nothingHeld()) beginEdit();
                // The handle lands under the pointer.
                store.tangents[s] = static_cast<float>(x) - px;
                store.tangents[s + 1] = static_cast<float>(y) - py;
                store.tangentSet[s] = 1;
                drag.dragging = 1;
                drag.selectedTangent = s;
                glutPostRedisplay();
            }
        }
    }
}

}  // namespace

// dragging stays 1, so the drag's release resets it instead of adding a point.
void letGoOfHeld() {
    if (nothingHeld()) return;
    drag.leftButtonDown = 0;  // later motion events of this drag move nothing
    drag.pickRadius = kPickRadius;
    drag.selectedPoint = kNoSlot;
    drag.selectedTangent = kNoSlot;
}

// Each gesture that edits the nets is one step of the history: a click, a right
// click, and a drag from the motion that takes a point or handle to the button
// event that resets the drag.
void onMouse(int button, int buttonState, int x, int windowY) {
    const int y = glYOfWindow(windowY);
    if (button == GLUT_LEFT_BUTTON && buttonState == GLUT_UP && drag.dragging == 0) {
        // A click anywhere adds a pair; it never selects.
        beginEdit();
        appendPointPair(x, y);
        endEdit();
        glutPostRedisplay();
        return;
    }
    if (button == GLUT_LEFT_BUTTON && buttonState == GLUT_DOWN) {
        drag.leftButtonDown = 1;
        return;
    }
    resetDrag();
    endEdit();
    if (button != GLUT_RIGHT_BUTTON || buttonState != GLUT_UP) return;
    // A right click that deleted nothing ends the current curve (no redisplay).
    beginEdit();
    if (!deletePointsAt(x, y)) startNextCurve();
    endEdit();
}

// A drag grabs with the pick radius and holds with the drag radius from its second
// motion event on, so a fast pointer does not drop what it holds.
bool dragPointOrHandle(int x, int y) {
    if (drag.leftButtonDown != 1) return false;
    if (drag.dragging == 1 && !nothingHeld()) drag.pickRadius = kDragRadius;
    takeOrMovePointOrHandle(x, y);
    return true;
}

void noteDragging() {
    drag.dragging = 1;
}

}  // namespace mw
