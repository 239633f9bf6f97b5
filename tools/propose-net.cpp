// propose-net.cpp -- the propose command on its own, until the program's command
// line has it: propose-net LEFT RIGHT [--out NET.json] [--force]. Writes the net
// file and says so; exit status as runPropose's, 2 for arguments that make no sense.
#include <cstdio>
#include <string>

#include "faces/faces.h"

int main(int argc, char** argv) {
    mw::ProposeOptions options;
    int pictures = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--force") {
            options.force = true;
        } else if (a == "--out" && i + 1 < argc) {
            options.out = argv[++i];
        } else if (!a.empty() && a[0] != '-' && pictures < 2) {
            (pictures++ == 0 ? options.left : options.right) = a;
        } else {
            pictures = -1;
            break;
        }
    }
    if (pictures != 2) {
        std::fprintf(stderr, "usage: propose-net LEFT RIGHT [--out NET.json] [--force]\n");
        return 2;
    }
    return mw::runPropose(options);
}
