// layout.h -- the constants every room shares: the window's geometry in GL pixels,
// the panels and the slider, the pick radii, the values of the view and quality
// settings, and the workstation's picture grid. Nothing here changes at run time.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

namespace mw {

// Window and projection: GL coordinates run x 0..1250 rightwards and y 0..600
// upwards, one unit per pixel of the unscaled window.
constexpr float windowWidth = 1250.0f;
constexpr float windowHeight = 600.0f;
constexpr const char* kWindowTitle =
    "Image Morphing Using Catmull-Rom & Hermite Curves - 1250x600 - VELQ204T - Brannoch 480251739";

// A panel is an x range in GL pixels; all three share the y range 100..500.
struct PanelRange {
    int x1;
    int x2;
};
constexpr PanelRange leftPanel{50, 400};
constexpr PanelRange morphPanel{450, 800};
constexpr PanelRange rightPanel{850, 1200};
constexpr int kPanelBottom = 100;
constexpr int kPanelTop = 500;
constexpr int kPanelWidth = 350;    // GL pixels
constexpr int kPanelHeight = 400;   // GL pixels
constexpr int kMirrorOffset = 800;  // left panel to right panel
constexpr int kMorphOffset = 400;   // left panel to morph panel

// Slider: the handle's centre is at 350 + 550 * morphT.
constexpr int sliderLeft = 350;
constexpr int sliderRight = 900;
constexpr int sliderHandleSize = 15;  // drawn 15 / 2 = 7 pixels to each side
constexpr float sliderHitY = 37.0f;   // grab zone: 2 * 15 pixels around (hx, 37)

constexpr int kPickRadius = 8;     // strict: a point 8 pixels away is missed
constexpr int kDragRadius = 1000;  // while a point or tangent handle is held
constexpr int kNoSlot = -1;

// GL y of a window y (y down): 600 - y in float, truncated. Always 600, whatever
// the window's size. Pointers far outside the window are held to the int range.
inline int glYOfWindow(int y) {
    const float gl = std::trunc(windowHeight - static_cast<float>(y));
    if (gl >= 2147483648.0f) return 2147483647;
    return static_cast<int>(gl);  // never below -2^31: y >= -2^31 gives gl > -2^31
}

// Room for any path the system can open (PATH_MAX, the terminating zero included);
// a longer one is refused by name, never cut short.
constexpr int kPathBytes = 4096;

// Values of the view setting (key S): which warps the middle panel shows.
constexpr int kViewLeft = 1;   // the left picture warped onto the intermediate net
constexpr int kViewRight = 2;  // the right picture warped onto it
constexpr int kViewBoth = 3;   // both warps blended by morphT
// Values of the quality setting (key Q): how the warp fills a scan line.
constexpr int kQualityLinear = 1;   // straight pieces between crossings
constexpr int kQualitySimple = 2;   // a curve through the crossings, read by parameter
constexpr int kQualityPrecise = 3;  // a curve through the crossings, read by crossing number

// Picture sides of the warp.
constexpr int kSideLeft = 1;
constexpr int kSideRight = 2;
// Texture positions of the picture loader.
constexpr int kPositionLeft = 1;   // the left picture
constexpr int kPositionRight = 2;  // the right picture
constexpr int kPositionMorph = 3;  // the middle panel's texture, no file

// The workstation's grid: every picture of the window is 256 x 293 pixels, 3 bytes
// per pixel, rows bottom-up (row 0 is the bottom of the panel), pixel (x, y) at
// byte (y * 256 + x) * 3.
constexpr int kWorkWidth = 256;
constexpr int kWorkHeight = 293;
constexpr int kWorkRowBytes = kWorkWidth * 3;             // 768
constexpr int kWorkBytes = kWorkWidth * kWorkHeight * 3;  // 225,024
using WorkImage = std::array<uint8_t, kWorkBytes>;

}  // namespace mw
