// middle.cpp -- the middle panel's picture: the workstation's pictures composed by
// the morph engine on its grid, and uploaded into the morph texture.
#include <GL/freeglut.h>
#include <GL/gl.h>

#include "curves/curves.h"
#include "morph/morph.h"
#include "panels/panels.h"

namespace mw {

void composeMorph(const DisplaySettings& settings) {
    Composition c;
    useWorkstationWarps(c);
    c.curves = &store;
    c.leftImage = images.leftImage.data();
    c.rightImage = images.rightImage.data();
    c.morphImage = images.morphImage.data();
    c.viewMode = settings.viewMode;
    c.level = settings.qualityLevel;
    c.how = settings.useBinarySearch ? Inversion::Bisection : Inversion::Roots;
    c.morphT = settings.morphT;
    c.threads = kWorkstationThreads;
    compose(c);
    glBindTexture(GL_TEXTURE_2D, images.morphTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kWorkWidth, kWorkHeight, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 images.morphImage.data());
    glutPostRedisplay();
}

}  // namespace mw
