/*
 * Puts the usage texts into the caller's listing and pauses for the reader. The help screen ends
 * in a wait of its own, so a message that also waits makes the run stop twice.
 */
#include "cli/help_screen.hpp"

#include <cstdio>

#include "io/listing.hpp"

namespace nq {

void waitForEnter(Listing& listing) {
    putText(listing, "\n(Press enter to continue)\n");
    // Flushed before the read blocks, so that the prompt is not held back while the user is waited
    // for.
    flushText(listing);
    // Takes a single character, not a line: "a" and Enter typed at the first of two waits release
    // both.
    static_cast<void>(std::getchar());
}

void printHelpScreen(Listing& listing) {
    putText(listing, "\nQuillet v0.1 Sep 2012: Calculating Sample Entropy.\n");
    putText(listing, "\n Sample entropy (Richman & Moorman 2000) and approximate entropy (Pincus 1991).\n");
    putText(listing, "   usage: nQuillet [options] datafilename\n\n");
    putText(listing, "Argument:\n");
    putText(listing, "\tdatafilename: input data file name\n");
    putText(listing, "General options:\n");
    putText(listing, "         -?          -> this help\n");
    putText(listing, "         -v [0..3]   -> verbosity level (default 1)\n");
    putText(listing, "         -d int      -> dimension\n");
    putText(listing, "         -r float    -> r for contolling the tolerance\n");
    putText(listing, "         -s int      -> number of time courses\n");
    putText(listing, "         -t int      -> length of timecourse\n");
    putText(listing, "         -i string   -> input data file\n");
    putText(listing, "         -o string   -> output data file\n");
    waitForEnter(listing);
}

void printNotEnoughParameters(Listing& listing) {
    putText(listing, "\nNot enough input parameters!\n\n");
    waitForEnter(listing);
}

void printUnrecognizedOption(Listing& listing, const std::string& argument) {
    // The argument fills %s rather than being the format, so a percent sign in it prints as typed.
    printText(listing, "\nUnrecognized option %s!\n\n", argument.c_str());
}

void printNoDataFile(Listing& listing) {
    putText(listing, "\nNo data file specified!\n");
    waitForEnter(listing);
}

}  // namespace nq
