// info: what a time-course file holds: its counts, its size, its scale values and samples.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "datatool/commands/commands.hpp"
#include "datatool/courses/course_names.hpp"
#include "datatool/formats/text_table.hpp"
#include "datatool/text/csv_field.hpp"
#include "datatool/text/float_text.hpp"
#include "datatool/text/standard_input.hpp"
#include "io/listing.hpp"
#include "io/report.hpp"
#include "io/result_file.hpp"
#include "io/time_course_file.hpp"

namespace nq::data {

// Takes exactly one argument. A lone "-" passes as a file name, while longer arguments starting
// with '-' are refused, since info has no options.
int runInfo(const Arguments& arguments) {
    if (arguments.size() != 1 || (arguments[0].size() > 1 && arguments[0][0] == '-')) {
        return usageError("info takes one TIMECOURSES file");
    }
    const std::string& name = arguments[0];
    TimeCourseSet set;
    // Stays empty when the loader gives no size, and the size line is then left out.
    std::optional<std::uint64_t> size;
    if (!loadCourseFile(name, set, &size)) return 1;
    const std::uint64_t need = timeCourseFileBytes(set.s, set.t);
    Listing listing;
    printText(listing, "%s: %d time course%s of %d sample%s\n", shownName(name).c_str(), set.s, set.s == 1 ? "" : "s",
              set.t, set.t == 1 ? "" : "s");
    if (size) {
        printText(listing, "size: %llu bytes, %llu as the header calls for", static_cast<unsigned long long>(*size),
                  static_cast<unsigned long long>(need));
        // The comparison also guards the subtraction, which is unsigned and would wrap if the size
        // were below `need`.
        if (*size > need) printText(listing, ", %llu trailing bytes ignored", static_cast<unsigned long long>(*size - need));
        putText(listing, "\n");
    }
    // Starting from the opposite infinities lets the first finite value set both bounds.
    double low = INFINITY, high = -INFINITY, sum = 0.0;
    std::int64_t finite = 0;
    for (std::int32_t k = 0; k < set.s; ++k) {
        const float v = set.scales[k];
        // One NaN or infinity would spoil the mean, so these are left out here and only counted
        // below. Values 1, 2 and NaN give min 1, max 2, mean 1.5 and 1 not finite.
        if (!std::isfinite(v)) continue;
        ++finite;
        low = std::min<double>(low, v);
        high = std::max<double>(high, v);
        sum += v;
    }
    if (finite > 0) {
        printText(listing, "scale values: min %s, max %s, mean %s", formatFloat(static_cast<float>(low)).c_str(),
                    formatFloat(static_cast<float>(high)).c_str(),
                    formatFloat(static_cast<float>(sum / static_cast<double>(finite))).c_str());
    } else {
        // Without a finite value the bounds are still infinities and the mean would divide by
        // zero, so words stand in for them.
        putText(listing, set.s == 0 ? "scale values: none" : "scale values: none finite");
    }
    // Ends the line that either branch above began.
    printText(listing, ", %lld not finite\n", static_cast<long long>(set.s - finite));
    std::int64_t nan = 0, infinite = 0;
    // Widened before multiplying, as the product can pass 32 bits: 100000 courses of 50000 samples
    // make 5000000000.
    const std::int64_t count = static_cast<std::int64_t>(set.s) * set.t;
    for (std::int64_t i = 0; i < count; ++i) {
        nan += std::isnan(set.samples[i]) ? 1 : 0;
        infinite += std::isinf(set.samples[i]) ? 1 : 0;
    }
    printText(listing, "samples: %lld, of which %lld NaN and %lld infinite\n", static_cast<long long>(count),
                static_cast<long long>(nan), static_cast<long long>(infinite));
    // A listing that cannot be finished makes the status 1, even though the input was read.
    return finishListing(listing) ? 0 : 1;
}

}  // namespace nq::data
