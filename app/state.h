// state.h -- the program state: the window's settings, which the handlers pass
// into what they call, and the files the window was started with.
//
// One ProgramState lives for the whole run; only the event thread touches it.
// Its default member initialisers are the start-up values, which every unit test
// starts from (tests/support/fixtures.h).
#pragma once

#include <array>

#include "layout/layout.h"
#include "panels/panels.h"

namespace mw {

// The settings the keys and the slider set (DisplaySettings: the toggles, quality,
// inversion, view, morphT, whether morphing has started and the animation runs),
// and the paths.
struct ProgramState : DisplaySettings {
    std::array<char, kPathBytes> leftImagePath{};   // written once at start-up
    std::array<char, kPathBytes> rightImagePath{};  // written once at start-up
    // Where Ctrl+S saves the net: the net file opened at start-up, else the file the
    // first save of the run created; empty until then.
    std::array<char, kPathBytes> netPath{};
};

extern ProgramState state;

}  // namespace mw
