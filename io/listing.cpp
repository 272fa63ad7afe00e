/*
 * Keeps the first failed write to standard output in the caller's Listing, so later puts are
 * skipped and finishListing reports one cause.
 */
#include "io/listing.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "io/report.hpp"

namespace nq {
namespace {

void keepFailure(Listing& listing) {
    // EIO stands in when errno is 0, since 0 here means no failure.
    if (listing.error == 0) listing.error = errno != 0 ? errno : EIO;
}

}  // namespace

void putText(Listing& listing, std::string_view text) {
    if (listing.error != 0) return;
    // Cleared so that keepFailure cannot pick up a stale errno from an earlier call.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) keepFailure(listing);
}

void printText(Listing& listing, const char* format, ...) {
    if (listing.error != 0) return;
    std::va_list arguments;
    va_start(arguments, format);
    errno = 0;
    if (std::vfprintf(stdout, format, arguments) < 0) keepFailure(listing);
    va_end(arguments);
}

void flushText(Listing& listing) {
    errno = 0;
    if (std::fflush(stdout) != 0) keepFailure(listing);
}

bool finishListing(Listing& listing) {
    errno = 0;
    // The stream's error flag is sticky, so ferror also catches a failed write made outside this
    // Listing.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) keepFailure(listing);
    if (listing.error == 0) return true;
    reportSystemError("standard output", listing.error);
    return false;
}

}  // namespace nq
