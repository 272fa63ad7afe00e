// pack: a text table of numbers into a time-course file, with each course's scale value.

#include <cstdio>

#include "datatool/commands.hpp"
#include "datatool/text_table.hpp"
#include "io/output_file.hpp"
#include "io/scale_values.hpp"
#include "io/time_course_file.hpp"

namespace nq::data {

// Settles the options first, then reads the whole table, lays it out course by course, works out
// the scales and only then writes. Returns 0 once the file is written and 1 when a later step
// fails; a usage problem returns what usageError gives.
int runPack(const Arguments& arguments) {
    bool byRows = false;
    std::string scale = "sd";
    std::string scaleFile;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--rows") {
            byRows = true;
        } else if (a == "--scale" || a == "--scale-file") {
            // `a` stays bound to the option itself while ++i moves on to its value. An option
            // given twice keeps its last value.
            if (i + 1 >= arguments.size()) return usageError(a + " needs a value");
            (a == "--scale" ? scale : scaleFile) = arguments[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this test and is kept as a file name.
            return usageError("pack: unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (scale != "sd" && scale != "sd1" && scale != "one") return usageError("--scale takes sd, sd1 or one");
    if (files.size() != 2) return usageError("pack takes a TABLE and a TIMECOURSES file");
    if (outputIsAnInput({files[1]}, {files[0], scaleFile})) return 1;

    TextTable table;
    if (!readTextTable(files[0], table)) return 1;
    const std::size_t across = table.rows.front().size();
    const std::size_t s = byRows ? table.rows.size() : across;
    const std::size_t t = byRows ? across : table.rows.size();
    // Checked before s * t is allocated and before both counts are cast to 32 bits below.
    if (!timeCourseCountsFit(s, t)) {
        std::fprintf(stderr, "%s: %zu courses of %zu samples are more than a time-course file holds\n",
                     files[0].c_str(), s, t);
        return 1;
    }
    std::vector<float> samples(s * t);
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        for (std::size_t column = 0; column < across; ++column) {
            const std::size_t course = byRows ? row : column;
            const std::size_t at = byRows ? column : row;
            // The samples of one course lie together: with t = 3, sample 2 of course 1 goes to
            // index 5.
            samples[course * t + at] = table.rows[row][column];
        }
    }

    // The ones are the result of --scale one; the other choices replace them.
    std::vector<float> scales(s, 1.0f);
    if (!scaleFile.empty()) {
        TextTable given;
        if (!readTextTable(scaleFile, given)) return 1;
        // The ones must go first, or they would be counted with the values read.
        scales.clear();
        for (const auto& row : given.rows) scales.insert(scales.end(), row.begin(), row.end());
        if (scales.size() != s) {
            std::fprintf(stderr, "%s: %zu scale values for %zu courses\n", scaleFile.c_str(), scales.size(), s);
            return 1;
        }
    } else if (scale != "one") {
        for (std::size_t k = 0; k < s; ++k) scales[k] = standardDeviation(samples.data() + k * t, t, scale == "sd1");
    }
    return writeTimeCourses(files[1], static_cast<std::int32_t>(s), static_cast<std::int32_t>(t), scales.data(),
                            samples.data())
               ? 0
               : 1;
}

}  // namespace nq::data
