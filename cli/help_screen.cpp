#include "cli/help_screen.hpp"

#include <cstdio>

namespace nq {

void waitForEnter() {
    std::fputs("\n(Press enter to continue)\n", stdout);
    std::fflush(stdout);
    static_cast<void>(std::getchar());
}

void printHelpScreen() {
    std::fputs("\nQuillet v0.1 Sep 2012: Calculating Sample Entropy.\n", stdout);
    std::fputs("\n Sample entropy (Richman & Moorman 2000) and approximate entropy (Pincus 1991).\n", stdout);
    std::fputs("   usage: nQuillet [options] datafilename\n\n", stdout);
    std::fputs("Argument:\n", stdout);
    std::fputs("\tdatafilename: input data file name\n", stdout);
    std::fputs("General options:\n", stdout);
    std::fputs("         -?          -> this help\n", stdout);
    std::fputs("         -v [0..3]   -> verbosity level (default 1)\n", stdout);
    std::fputs("         -d int      -> dimension\n", stdout);
    std::fputs("         -r float    -> r for contolling the tolerance\n", stdout);
    std::fputs("         -s int      -> number of time courses\n", stdout);
    std::fputs("         -t int      -> length of timecourse\n", stdout);
    std::fputs("         -i string   -> input data file\n", stdout);
    std::fputs("         -o string   -> output data file\n", stdout);
    waitForEnter();
}

}  // namespace nq
