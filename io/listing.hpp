#pragma once
// Text for standard output (listings, the help screen, messages), every write checked.

#include <string_view>

namespace nq {

// The state of one listing: the errno of the first write to standard output that failed.
struct Listing {
    int error = 0;
};

// Put text on standard output through its buffer; once a write has failed they do nothing.
void putText(Listing& listing, std::string_view text);
[[gnu::format(printf, 2, 3)]] void printText(Listing& listing, const char* format, ...);

// Hands what is buffered to the system now (before a wait for input, say).
void flushText(Listing& listing);

// Flushes standard output. A write or the flush that failed is reported in one line on standard
// error, "standard output: CAUSE", and gives false.
bool finishListing(Listing& listing);

}  // namespace nq
