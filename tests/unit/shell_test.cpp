// Start-up, reshape, display order and the keyboard commands.
#include <gtest/gtest.h>

#include "app/shell.h"
#include "app/state.h"
#include "curves/curves.h"
#include "morph/morph.h"
#include "panels/panels.h"
#include "tests/support/fixtures.h"
#include "tests/support/gl_double.h"

#include <SOIL/SOIL.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace mw {
namespace {

// Drives the application shell through its entry points, onKeyboard, onReshape, onDisplay and
// runWorkstation. It checks the globals state, morph, store, animation and images along with the
// recorded GL and GLUT log. Keyboard tests check that letters cycle or toggle fields in either
// case and that other keys log nothing. Display tests find marker calls with indexOf and compare
// their positions to pin the order of drawing steps. Start-up tests run the whole program in a
// throwaway working directory, with or without the two input bitmaps. The CleanProgram fixture
// supplies the globals each test starts from.
class ShellTest : public testfixtures::CleanProgram {};

TEST_F(ShellTest, InitialStateMatchesStartUpValues) {
    // These are freshly constructed objects, not the fixture's globals, so only the defaults are
    // checked.
    const ProgramState s;
    const AnimationState a;
    const DragState d;
    EXPECT_TRUE(s.showTangents);
    EXPECT_TRUE(s.showPoints);
    EXPECT_TRUE(s.showCurves);
    EXPECT_FALSE(s.showIntermediate);
    EXPECT_FALSE(s.showIntersections);
    EXPECT_TRUE(s.useBinarySearch);
    EXPECT_EQ(s.qualityLevel, 1);
    EXPECT_EQ(s.viewMode, 3);
    EXPECT_EQ(s.morphT, 0.5f);
    EXPECT_FALSE(s.morphingStarted);
    EXPECT_FALSE(s.animationRunning);
    EXPECT_EQ(a.imageSequenceNumber, 0);
    EXPECT_TRUE(a.exportFrames);
    EXPECT_EQ(a.sequencePath[0], '\0');
    EXPECT_EQ(d.pickRadius, 8);
    EXPECT_EQ(d.selectedPoint, -1);
    EXPECT_EQ(d.selectedTangent, -1);
    EXPECT_EQ(d.leftButtonDown, 0);
    EXPECT_EQ(d.dragging, 0);
    // Requires each display flag to occupy a single byte.
    EXPECT_EQ(sizeof s.showTangents, 1u);
}

TEST_F(ShellTest, QualityAndViewCycleThroughOneToThree) {
    const int expectedQuality[] = {2, 3, 1, 2};
    const int expectedView[] = {1, 2, 3, 1};
    for (int k = 0; k < 4; ++k) {
        // Alternates upper and lower case on each round. Quality runs 1→2→3→1→2, and view starts
        // at 3 and wraps to 1.
        onKeyboard(k % 2 ? 'q' : 'Q', 0, 0);
        onKeyboard(k % 2 ? 's' : 'S', 0, 0);
        EXPECT_EQ(state.qualityLevel, expectedQuality[k]);
        EXPECT_EQ(state.viewMode, expectedView[k]);
    }
}

TEST_F(ShellTest, TogglesFlipIndependentlyInEitherCase) {
    struct Case {
        char key;
        bool ProgramState::*flag;
    };
    // Pointers to members let one loop check each key against its own flag and the other five.
    const Case cases[] = {{'i', &ProgramState::showIntermediate},
                          {'t', &ProgramState::showTangents},
                          {'p', &ProgramState::showPoints},
                          {'c', &ProgramState::showCurves},
                          {'x', &ProgramState::showIntersections},
                          {'b', &ProgramState::useBinarySearch}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        const ProgramState before = state;
        onKeyboard(k.key, 0, 0);
        EXPECT_NE(state.*k.flag, before.*k.flag);
        for (const Case& other : cases) {
            if (other.flag != k.flag) {
                EXPECT_EQ(state.*other.flag, before.*other.flag);
            }
        }
        // ASCII arithmetic turns the lowercase key into its uppercase form, and pressing it flips
        // the flag back.
        onKeyboard(static_cast<char>(k.key - 'a' + 'A'), 0, 0);
        EXPECT_EQ(state.*k.flag, before.*k.flag);
    }
}

TEST_F(ShellTest, MorphingCannotBeSwitchedOff) {
    // Pressing m again in either case leaves morphing on.
    onKeyboard('m', 0, 0);
    EXPECT_TRUE(state.morphingStarted);
    onKeyboard('M', 0, 0);
    EXPECT_TRUE(state.morphingStarted);
}

TEST_F(ShellTest, OnlyKeysOfTheTableRequestARedisplay) {
    // State is not restored between keys, so M has already started morphing when S is pressed.
    for (unsigned char key : std::string("MITPCQSXBmitpcqsxb")) {
        gldouble::reset();
        onKeyboard(key, 0, 0);
        // Key S after M also recomposes, which requests a redisplay of its own.
        EXPECT_GE(gldouble::count("glutPostRedisplay"), 1) << key;
    }
    const ProgramState before = state;
    // These keys are outside the table: z, Z, 1, space, escape and carriage return.
    for (unsigned char key : std::string("zZ1 \x1b\r")) {
        gldouble::reset();
        onKeyboard(key, 0, 0);
        EXPECT_TRUE(gldouble::glLog.empty()) << int(key);
    }
    EXPECT_EQ(state.qualityLevel, before.qualityLevel);
    EXPECT_EQ(state.viewMode, before.viewMode);
}

TEST_F(ShellTest, ReshapeKeepsTheProjectionAt1250By600AndIgnoresZeroSizes) {
    // A half-size window still gets the full 1250 by 600 orthographic range, so drawing
    // coordinates stay independent of the window size.
    onReshape(625, 300);
    EXPECT_EQ(gldouble::strings(),
              (std::vector<std::string>{"glViewport(0, 0, 625, 300)",
                                        "glMatrixMode(GL_PROJECTION)", "glLoadIdentity()",
                                        "gluOrtho2D(0, 1250, 0, 600)"}));
    gldouble::reset();
    // A zero width or height returns before any call is logged.
    onReshape(0, 300);
    onReshape(625, 0);
    EXPECT_TRUE(gldouble::glLog.empty());
}

// Index of the first logged call equal to `call` at or after `from`, or -1.
int indexOf(const std::string& call, int from = 0) {
    // The log is converted afresh on every call. `from` lets a search begin after an earlier
    // marker, as the frame search does after line mode.
    const std::vector<std::string> log = gldouble::strings();
    for (int k = from; k < static_cast<int>(log.size()); ++k)
        if (log[k] == call) return k;
    return -1;
}

TEST_F(ShellTest, DisplayPassRunsItsStepsInTheFixedOrder) {
    // One three-point curve on the left and its mirror, morphing, crossings shown.
    for (int y : {400, 300, 200}) appendPointPair(200, y);
    state.morphingStarted = true;
    state.showIntersections = true;
    // Crossings are stored directly; 620.5 and 333.9 are drawn truncated as glVertex2i(620, 333).
    morph.intersectionCount = 2;
    morph.intersectionPoints[0] = 620.5f;
    morph.intersectionPoints[1] = 333.9f;

    onDisplay();
    const std::vector<std::string> log = gldouble::strings();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "glClear(GL_COLOR_BUFFER_BIT)");
    const int statusText = indexOf("glRasterPos3f(5, 85, 0)");
    const int imageQuads = indexOf("glPolygonMode(GL_FRONT_AND_BACK, GL_FILL)");
    const int lineMode = indexOf("glPolygonMode(GL_FRONT_AND_BACK, GL_LINE)");
    const int frames = indexOf("glVertex2f(50, 100)", lineMode);
    const int slider = indexOf("glVertex2f(335, 70)");
    const int firstStrip = indexOf("glBegin(GL_LINE_STRIP)");
    const int crossing = indexOf("glVertex2i(620, 333)");
    // Every marker must be found first, since a -1 would otherwise pass the less-than checks.
    for (int step : {statusText, imageQuads, lineMode, frames, slider, firstStrip, crossing})
        EXPECT_GE(step, 0);
    EXPECT_LT(statusText, imageQuads);
    EXPECT_LT(imageQuads, lineMode);
    EXPECT_LT(lineMode, frames);
    EXPECT_LT(frames, slider);
    EXPECT_LT(slider, firstStrip);
    EXPECT_GT(crossing, firstStrip);
    // The buffer swap and flush close the pass in that order.
    EXPECT_EQ(log[log.size() - 2], "glutSwapBuffers()");
    EXPECT_EQ(log.back(), "glFlush()");
    // The intermediate bank was rebuilt before it was drawn: curve 2 got the left
    // curve's points and its trailing phantom was stored by drawing it.
    EXPECT_EQ(store.pointCount[2], 3);
    EXPECT_EQ(store.controlPoints[slotOf(2, 0)], 200.0f + 400.0f);
}

TEST_F(ShellTest, DisplayPassBeforeMorphingDrawsNoSliderAndBuildsNoIntermediateNet) {
    for (int y : {400, 300, 200}) appendPointPair(200, y);
    // Without morphing, the display pass draws no slider, leaves intermediate curve 2 empty and
    // uploads no texture.
    onDisplay();
    EXPECT_EQ(indexOf("glVertex2f(335, 70)"), -1);
    EXPECT_EQ(store.pointCount[2], 0);
    EXPECT_EQ(gldouble::count("glTexImage2D"), 0);
}

TEST_F(ShellTest, AnimationStepComposesBeforeTheIntermediateNetIsRebuilt) {
    for (int y : {400, 300, 200}) appendPointPair(200, y);
    state.morphingStarted = true;
    state.animationRunning = true;
    animation.exportFrames = false;
    state.morphT = 0.25f;
    // With the animation running and frame export off, one pass advances morphT by 0.01. It
    // composes and uploads the image before the slider is drawn and requests one redisplay.
    onDisplay();
    EXPECT_EQ(state.morphT, 0.26f);
    const int upload = indexOf("glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 256, 293, 0, GL_RGB, "
                               "GL_UNSIGNED_BYTE)");
    const int slider = indexOf("glVertex2f(335, 70)");
    ASSERT_GE(upload, 0);
    EXPECT_LT(upload, slider);
    EXPECT_EQ(gldouble::count("glutPostRedisplay"), 1);  // the next step's display
}

TEST_F(ShellTest, KeySComposesOnlyOnceMorphingHasStarted) {
    // S cycles the view but composes nothing until m has started morphing; the two presses take
    // the view from 3 to 1 and then to 2.
    onKeyboard('s', 0, 0);
    EXPECT_EQ(gldouble::count("glTexImage2D"), 0);
    onKeyboard('m', 0, 0);
    onKeyboard('S', 0, 0);
    EXPECT_EQ(gldouble::count("glTexImage2D"), 1);
    EXPECT_EQ(state.viewMode, 2);
}

// Runs start-up in a fresh working directory; `pictures` writes IMAGES/ there.
int startInTemporaryDirectory(bool pictures) {
    namespace fs = std::filesystem;
    // Input paths are relative, so the run needs its own working directory, and the original one
    // is restored afterwards.
    const fs::path home = fs::current_path();
    // The process id keeps concurrent test runs in separate directories.
    const fs::path dir = fs::temp_directory_path() / ("mw-shell-" + std::to_string(getpid()));
    // Clears anything left by an earlier run with the same id.
    fs::remove_all(dir);
    fs::create_directories(dir / "IMAGES");
    fs::current_path(dir);
    if (pictures) {
        // A 6 by 5 three-channel bitmap with only the red channel set to 255.
        std::vector<unsigned char> red(6 * 5 * 3, 0);
        for (size_t k = 0; k < red.size(); k += 3) red[k] = 255;
        SOIL_save_image("IMAGES/imageLeft.bmp", SOIL_SAVE_TYPE_BMP, 6, 5, 3, red.data());
        SOIL_save_image("IMAGES/imageRight.bmp", SOIL_SAVE_TYPE_BMP, 6, 5, 3, red.data());
    }
    char name[] = "morphing-workstation";
    char* argv[] = {name, nullptr};
    // The directory is restored and removed after the run, whatever status it returns.
    const int status = runWorkstation(1, argv);
    fs::current_path(home);
    fs::remove_all(dir);
    return status;
}

TEST_F(ShellTest, StartUpRegistersHandlersInOrderAndCleansUpAfterTheMainLoop) {
    const int status = startInTemporaryDirectory(true);
    // Expected order: GLUT initialisation, window creation, clear colour, then the five handler
    // registrations.
    const std::vector<std::string> head = {
        "glutInit(1)",
        "glutInitDisplayMode(2)",
        "glutInitWindowSize(1250, 600)",
        "glutCreateWindow(\"Image Morphing Using Catmull-Rom & Hermite Curves - 1250x600 - "
        "VELQ204T - Brannoch 480251739\")",
        "glClearColor(0.2, 0.2, 1, 0)",
        "glutDisplayFunc()",
        "glutReshapeFunc()",
        "glutKeyboardFunc()",
        "glutMouseFunc()",
        "glutMotionFunc()",
    };
    const std::vector<std::string> log = gldouble::strings();
    ASSERT_GE(log.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + head.size()), head);
    // The double records the handler pointers it was given.
    EXPECT_EQ(gldouble::callbacks.display, &onDisplay);
    EXPECT_EQ(gldouble::callbacks.motion, &onMotion);
    EXPECT_STREQ(state.leftImagePath.data(), "IMAGES/imageLeft.bmp");
    EXPECT_STREQ(state.rightImagePath.data(), "IMAGES/imageRight.bmp");
    EXPECT_EQ(status, 0);
    // After the main loop returns: left, right, morph texture deleted in that order.
    const std::vector<std::string> deletes = gldouble::strings({"glDeleteTextures"});
    EXPECT_EQ(deletes, (std::vector<std::string>{
                           "glDeleteTextures(1, " + std::to_string(images.leftTexture) + ")",
                           "glDeleteTextures(1, " + std::to_string(images.rightTexture) + ")",
                           "glDeleteTextures(1, " + std::to_string(images.morphTexture) + ")"}));
    // Textures are deleted only once the main loop has returned.
    EXPECT_LT(indexOf("glutMainLoop()"), indexOf(deletes.front()));
}

TEST_F(ShellTest, StartUpWithoutPicturesStopsWithStatusOneAndNoWindowLeft) {
    // Without the bitmaps, start-up returns status 1, never enters the main loop and destroys its
    // window exactly once.
    EXPECT_EQ(startInTemporaryDirectory(false), 1);
    EXPECT_EQ(gldouble::count("glutMainLoop"), 0);
    EXPECT_EQ(gldouble::count("glutDestroyWindow"), 1);
}

}  // namespace
}  // namespace mw
