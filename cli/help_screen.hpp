#pragma once
// What the user sees on standard output, and the waits for Enter that follow it.

#include "io/listing.hpp"

namespace nq {

// Prints the help screen, then waits for one character from standard input.
void printHelpScreen(Listing& listing);

// Prints the Enter prompt and waits for one character (end of input releases it too).
void waitForEnter(Listing& listing);

}  // namespace nq
