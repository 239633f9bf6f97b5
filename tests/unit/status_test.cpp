// Status text and slider through the recording GL double: every line's text and
// raster position in both states, the quality and view lines, the slider quads.
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <string>
#include <vector>

#include "app/state.h"
#include "panels/panels.h"
#include "tests/support/fixtures.h"
#include "tests/support/gl_double.h"

namespace mw {
namespace {

// One drawn string as the tests compare it: the raster x and y it starts at, and its characters.
struct Line {
    double x, y;
    std::string text;
};

// Collects every string the GL double recorded, in drawing order, checking each was placed at
// depth 0; a nonzero z is reported but the string is still returned.
std::vector<Line> drawnLines() {
    std::vector<Line> out;
    for (const gldouble::DrawnText& t : gldouble::texts()) {
        EXPECT_EQ(t.z, 0.0);
        out.push_back({t.x, t.y, t.text});
    }
    return out;
}

// Fails fatally on a count mismatch so the loop below never indexes past either vector; each entry
// is then compared on position and text, traced by the expected text.
void expectLines(const std::vector<Line>& expected) {
    const std::vector<Line> actual = drawnLines();
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(expected[k].text);
        EXPECT_EQ(actual[k].x, expected[k].x);
        EXPECT_EQ(actual[k].y, expected[k].y);
        EXPECT_EQ(actual[k].text, expected[k].text);
    }
}

// The two suffixes the quality line ends with, chosen by state.useBinarySearch; the quality tests
// join them to each level's phrase.
const std::string kBinary = "Using Binary Search Algorithm (faster) (hotkey b)";
const std::string kRoots = "Using Quadratic Roots Algorithm (slower) (hotkey b)";

class StatusTest : public testfixtures::CleanProgram {};

// With a fresh program and morphing not started, nine lines: five instruction lines stepping down
// 20 from y 585, the three toggles at y 85, 65 and 45, and the morph hint at x 550.
TEST_F(StatusTest, BeforeMorphingShowsInstructionsTogglesAndMorphHint) {
    drawStatusText(state);
    expectLines({
        {5, 585,
         "Please read the following instructions: (Left-click to draw points. Right-click after "
         "drawing each curve to draw a new one.)"},
        {5, 565,
         "Step 1: Draw VERTICAL curves on the LEFT image: Draw the curves DOWNWARDS but start "
         "with the LEFT-MOST curve then to the right."},
        {5, 545,
         "Step 2: Draw HORIZONTAL curves on the LEFT image: Draw the curves from LEFT to RIGHT "
         "but start with the BOTTOM-MOST curve then up."},
        {5, 525, "Step 3: Manipulate all points and tangents on BOTH images to desired shapes."},
        {5, 505,
         "Step 4: Press 'M' to start morphing then move the slider handle or Press 'A' to play an "
         "animation."},
        {5, 85, "Show Curves (hotkey c): True"},
        {5, 65, "Show Points (hotkey p): True"},
        {5, 45, "Show Tangents (hotkey t): True"},
        {550, 45, "Press M to start morphing."},
    });
}

// After morphing starts, the instructions are gone and eight lines remain; the fresh program's
// defaults give intermediate curves and intersections off, level 1 with binary search, and both
// morphs shown.
TEST_F(StatusTest, AfterMorphingStartsShowsTheMorphingLines) {
    state.morphingStarted = true;
    drawStatusText(state);
    expectLines({
        {5, 85, "Show Curves (hotkey c): True"},
        {5, 65, "Show Points (hotkey p): True"},
        {5, 45, "Show Tangents (hotkey t): True"},
        {5, 25, "Show Intermediate Curves (hotkey i): False"},
        {5, 5, "Quality (hotkey q): 1 - Linear Pixel Translation (fast) " + kBinary},
        {920, 45, "Showing both image morphs (hotkey s)"},
        {550, 25, "Press A to start animation."},
        {920, 25, "Show Intersections (hotkey x): False"},
    });
}

// Each pass resets the program, so one state's toggles cannot leak into the other.
TEST_F(StatusTest, TogglesFollowTheProgramStateInBothStates) {
    for (bool started : {false, true}) {
        SCOPED_TRACE(started ? "morphing" : "not morphing");
        testfixtures::resetProgram();
        state.morphingStarted = started;
        state.showCurves = false;
        state.showPoints = false;
        state.showTangents = false;
        state.showIntermediate = true;
        state.showIntersections = true;
        state.animationRunning = true;
        drawStatusText(state);
        std::vector<Line> lines = drawnLines();
        // Drops the five instruction lines, so index 0 is the Show Curves line in both states.
        if (!started) lines.erase(lines.begin(), lines.begin() + 5);
        std::vector<Line> expected{{5, 85, "Show Curves (hotkey c): False"},
                                   {5, 65, "Show Points (hotkey p): False"},
                                   {5, 45, "Show Tangents (hotkey t): False"}};
        if (started) {
            expected.push_back({5, 25, "Show Intermediate Curves (hotkey i): True"});
        } else {
            expected.push_back({550, 45, "Press M to start morphing."});
        }
        // Guards the indexed reads below against a shorter list.
        ASSERT_GE(lines.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(lines[k].x, expected[k].x);
            EXPECT_EQ(lines[k].y, expected[k].y);
            EXPECT_EQ(lines[k].text, expected[k].text);
        }
        // Once morphing, animationRunning turns the hint into a stop hint; before morphing, only
        // the four lines after the instructions remain, so the hint ignores the animation flag.
        if (started) {
            ASSERT_EQ(lines.size(), 8u);
            EXPECT_EQ(lines[6].text, "Press A to stop animation.");
            EXPECT_EQ(lines[7].text, "Show Intersections (hotkey x): True");
        } else {
            EXPECT_EQ(lines.size(), 4u);
        }
    }
}

// The quality line is index 4 of the eight morphing lines; levels outside 1 to 3, such as 0 and 7,
// fall back to the level 3 phrase.
TEST_F(StatusTest, QualityLineFormatsWithAlgorithmPhrase) {
    struct Case {
        int level;
        bool binary;
        std::string text;
    };
    const std::string q3 =
        "Quality (hotkey q): 3 - Precise Curvilinear Pixel-to-Curve Plot Interpolation (very "
        "slow) ";
    const Case cases[] = {
        {1, true, "Quality (hotkey q): 1 - Linear Pixel Translation (fast) " + kBinary},
        {1, false, "Quality (hotkey q): 1 - Linear Pixel Translation (fast) " + kRoots},
        {2, true, "Quality (hotkey q): 2 - Simple Curvilinear Pixel Translation (slow) " + kBinary},
        {2, false, "Quality (hotkey q): 2 - Simple Curvilinear Pixel Translation (slow) " + kRoots},
        {3, true, q3 + kBinary},
        {3, false, q3 + kRoots},
        {0, true, q3 + kBinary},  // out of range shows level 3
        {7, false, q3 + kRoots},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        testfixtures::resetProgram();
        state.morphingStarted = true;
        state.qualityLevel = k.level;
        state.useBinarySearch = k.binary;
        drawStatusText(state);
        const auto lines = drawnLines();
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[4].x, 5);
        EXPECT_EQ(lines[4].y, 5);
        EXPECT_EQ(lines[4].text, k.text);  // the longest, 141 characters, is not cut short
    }
}

// Only the GL log is reset between cases; morphingStarted and viewMode are set each time, so
// nothing else carried over changes the view line at index 5, and mode -1 falls back to showing
// both morphs.
TEST_F(StatusTest, ViewLineByViewMode) {
    const std::pair<int, const char*> cases[] = {{1, "Showing left image morph (hotkey s)"},
                                                 {2, "Showing right image morph (hotkey s)"},
                                                 {3, "Showing both image morphs (hotkey s)"},
                                                 {-1, "Showing both image morphs (hotkey s)"}};
    for (const auto& [mode, text] : cases) {
        SCOPED_TRACE(mode);
        state.morphingStarted = true;
        state.viewMode = mode;
        gldouble::reset();
        drawStatusText(state);
        const auto lines = drawnLines();
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[5].x, 920);
        EXPECT_EQ(lines[5].y, 45);
        EXPECT_EQ(lines[5].text, text);
    }
}

// Checks the call pattern of every status line: each raster position follows a white glColor3f,
// every character uses the 9 by 15 bitmap font, and nothing but glColor3f appears otherwise.
TEST_F(StatusTest, EveryLineIsWhiteBitmapTextAtDepthZero) {
    for (bool started : {false, true}) {
        state.morphingStarted = started;
        gldouble::reset();
        drawStatusText(state);
        const auto& log = gldouble::glLog;
        int rasters = 0;
        for (size_t k = 0; k < log.size(); ++k) {
            if (log[k].name == "glRasterPos3f") {
                ++rasters;
                // A raster call at the very start would have no preceding colour call, and k - 1
                // would wrap around.
                ASSERT_GT(k, 0u);
                EXPECT_EQ(log[k - 1].str, "glColor3f(1, 1, 1)");
            } else if (log[k].name == "glutBitmapCharacter") {
                // rfind with start 0 only matches at the front, so this is a prefix test on the
                // recorded call.
                EXPECT_EQ(log[k].str.rfind("glutBitmapCharacter(GLUT_BITMAP_9_BY_15", 0), 0u);
            } else {
                EXPECT_EQ(log[k].name, "glColor3f");
            }
        }
        // One raster position per line: nine before morphing, eight after, matching the line
        // counts above.
        EXPECT_EQ(rasters, started ? 8 : 9);
    }
}

// drawText sets white, places the raster once, then emits one bitmap call per character, the space
// included; 2.25 is exact in float, so the logged position needs no rounding.
TEST_F(StatusTest, DrawTextEmitsEachCharacterAfterItsRasterPosition) {
    drawText(1.5f, 2.25f, 0, GLUT_BITMAP_9_BY_15, "Ab 9");
    EXPECT_EQ(gldouble::strings(),
              (std::vector<std::string>{"glColor3f(1, 1, 1)", "glRasterPos3f(1.5, 2.25, 0)",
                                        "glutBitmapCharacter(GLUT_BITMAP_9_BY_15, 'A')",
                                        "glutBitmapCharacter(GLUT_BITMAP_9_BY_15, 'b')",
                                        "glutBitmapCharacter(GLUT_BITMAP_9_BY_15, ' ')",
                                        "glutBitmapCharacter(GLUT_BITMAP_9_BY_15, '9')"}));
}

// The track is a fixed quad from x 335 to 915, y 45 to 70; the handle is 14 pixels wide around 350
// + 550 * morphT, y 50 to 65. For 0.5, 350 + 275 = 625, giving edges 618 and 632.
TEST_F(StatusTest, SliderTrackHandleAndLabelFollowMorphT) {
    struct Case {
        float morphT;
        const char* left;
        const char* right;
        const char* label;
    };
    const Case cases[] = {{0.0f, "343", "357", "0.000000"},
                          {0.5f, "618", "632", "0.500000"},
                          {1.0f, "893", "907", "1.000000"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        state.morphT = k.morphT;
        gldouble::reset();
        drawSlider(state.morphT);
        const std::string l = k.left, r = k.right;
        // Filtering to quad calls leaves the track quad first, then the handle quad.
        EXPECT_EQ(gldouble::strings({"glBegin", "glVertex2f", "glEnd"}),
                  (std::vector<std::string>{
                      "glBegin(GL_QUADS)", "glVertex2f(335, 70)", "glVertex2f(335, 45)",
                      "glVertex2f(915, 45)", "glVertex2f(915, 70)", "glEnd()",
                      "glBegin(GL_QUADS)", "glVertex2f(" + l + ", 65)", "glVertex2f(" + l + ", 50)",
                      "glVertex2f(" + r + ", 50)", "glVertex2f(" + r + ", 65)", "glEnd()"}));
        const auto texts = gldouble::texts();
        ASSERT_EQ(texts.size(), 1u);
        // The label sits at the handle's left edge and 75 high, printed with six decimals.
        EXPECT_EQ(texts[0].x, std::stod(l));
        EXPECT_EQ(texts[0].y, 75);
        EXPECT_EQ(texts[0].z, 0);
        EXPECT_EQ(texts[0].text, k.label);
    }
}

TEST_F(StatusTest, SliderHandleCentreIsComputedInFloatingPoint) {
    // 550 * 0.01 + 350 = 355.5: the handle is not snapped to whole pixels, and the
    // label prints the float widened to double.
    state.morphT = 0.01f;
    drawSlider(state.morphT);
    const auto vertices = gldouble::strings({"glVertex2f"});
    // Four track vertices and four handle vertices.
    ASSERT_EQ(vertices.size(), 8u);
    // The slider's first call is a colour call.
    EXPECT_EQ(gldouble::glLog[0].name, "glColor3f");
    int handle = 0;
    for (const gldouble::Call& c : gldouble::glLog) {
        // Track vertices lie at y 45 and 70, so only the handle's four, at y 50 and 65, pass this
        // filter; 355.5 minus and plus 7 gives the edges 348.5 and 362.5.
        if (c.name != "glVertex2f" || c.args[1] > 65 || c.args[1] < 50) continue;
        EXPECT_TRUE(c.args[0] == 348.5 || c.args[0] == 362.5) << c.args[0];
        ++handle;
    }
    EXPECT_EQ(handle, 4);
    EXPECT_EQ(gldouble::texts().at(0).text, "0.010000");
    // The label follows the unsnapped handle edge too.
    EXPECT_EQ(gldouble::texts().at(0).x, 348.5);
}

}  // namespace
}  // namespace mw
