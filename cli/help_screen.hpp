#pragma once
// Everything nQuillet prints on standard output: the help screen, the three usage messages that
// come before it, and the waits for Enter that follow them.

#include <string>

#include "io/listing.hpp"

namespace nq {

// Prints the help screen, then waits for one character from standard input.
void printHelpScreen(Listing& listing);

// Prints the Enter prompt and waits for one character (end of input releases it too).
void waitForEnter(Listing& listing);

// The usage messages; the caller prints the help screen after each.
void printNotEnoughParameters(Listing& listing);  // no argument at all; waits for Enter
void printUnrecognizedOption(Listing& listing, const std::string& argument);
void printNoDataFile(Listing& listing);  // the scan ended without -i; waits for Enter

}  // namespace nq
