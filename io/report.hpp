#pragma once
// The one list of the problems the tools report, all in one shape, "NAME: problem": the file's
// name, then either the system's text for a cause, as perror prints it, or the tool's own
// one-line description. The tools print the line on standard error; a caller that reports in its
// own way (the Python module) passes a FileFailure instead.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "engine/defaults.hpp"
#include "io/utf8_text.hpp"

namespace nq {

// One refused file: the line the tools print (without its newline) and the system's error
// number, 0 when the file itself is at fault.
struct FileFailure {
    int error = 0;
    std::string text;
};

inline void reportLine(std::string line, int error, FileFailure* failure) {
    if (failure) {
        failure->error = error;
        failure->text = std::move(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

inline void reportSystemError(const std::string& name, int error, FileFailure* failure = nullptr) {
    reportLine(name + ": " + std::strerror(error), error, failure);
}

inline void reportFileProblem(const std::string& name, const std::string& problem, FileFailure* failure = nullptr) {
    reportLine(name + ": " + problem, 0, failure);
}

// Every problem the tools report in their own words, each the part after "NAME: ". The system's
// causes come from reportSystemError, in the system's own words.

// Text from a user's file as a message shows it: control characters (line breaks, BEL, the
// escape that starts a terminal command, C1 controls) and bytes that are not UTF-8 as \n, \r,
// \t, \u00HH (C1) or \xHH, so that nothing in a cell reaches the terminal raw; at most
// `longest` bytes of it, cut between characters and marked "...".
inline std::string shownText(std::string_view text, std::size_t longest = 40) {
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        if (at >= longest) return shown + "...";
        const auto c = static_cast<unsigned char>(text[at]);
        const std::size_t length = utf8CharacterLength(text, at);
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
        if (length > 1 && !c1) {
            shown.append(text, at, length);
            at += length;
            continue;
        }
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c1) {
            const auto code = static_cast<unsigned char>(text[at + 1]);
            shown.append("\\u00").append(1, kHexDigits[code >> 4]).append(1, kHexDigits[code & 15]);
            ++at;
        } else if (c < 0x20 || c >= 0x7F) {
            shown.append("\\x").append(1, kHexDigits[c >> 4]).append(1, kHexDigits[c & 15]);
        } else {
            shown += static_cast<char>(c);
        }
        ++at;
    }
    return shown;
}

// "3 samples", "1 sample".
inline std::string counted(long long count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "2 time courses of 3 samples".
inline std::string describeCourses(long long s, long long t) {
    return counted(s, "time course") + " of " + counted(t, "sample");
}

// The problems both file headers can have.
inline std::string truncatedHeader(std::size_t got, std::size_t of) {
    return "truncated header: " + std::to_string(got) + " of " + std::to_string(of) + " bytes";
}

inline std::string negativeCourseCount(std::int32_t s) {
    return "header gives a negative number of time courses (" + std::to_string(s) + ")";
}

inline std::string negativeCourseLength(std::int32_t t) {
    return "header gives a negative time-course length (" + std::to_string(t) + ")";
}

// A time-course file (or pipe) that ends before its header's counts do.
inline std::string shortTimeCourseFile(std::uint64_t holds, std::uint64_t need, std::int32_t s, std::int32_t t) {
    return "file holds " + std::to_string(holds) + " bytes but its header calls for " + std::to_string(need) + " (" +
           describeCourses(s, t) + ")";
}

// Memory for a run over s courses of t samples that cannot be had; `blockBytes`, when given, is
// the block beyond the block limit.
inline std::string noMemoryForCourses(std::int32_t s, std::int32_t t, std::uint64_t blockBytes = 0) {
    std::string text = "cannot obtain memory for " + describeCourses(s, t);
    if (blockBytes > 0) text += " (" + std::to_string(blockBytes) + " bytes in one block)";
    return text;
}

// Courses of t samples measured at embedding dimension m, when t < m; with templates whose
// components lie `delay` samples apart, when t < m * delay (the template count t - m * delay
// would be negative).
inline std::string shorterThanDimension(long long t, std::int32_t m, std::int32_t delay = 1) {
    std::string text = "time courses of " + counted(t, "sample") + " are shorter than the embedding dimension " +
                       std::to_string(m);
    if (delay != 1) {
        text += " times the delay " + std::to_string(delay) + " (" +
                std::to_string(static_cast<long long>(m) * delay) + " samples)";
    }
    return text;
}

// An embedding dimension below the engine's least, which the library front ends refuse (the tool
// raises it instead): `given` is m as the caller wrote it, in its language's notation.
inline std::string dimensionBelowLeast(std::string_view given) {
    return "m takes " + std::to_string(kLeastDimension) + " or more, not " + std::string(given) +
           ": templates of one sample are not measured";
}

// A result file whose size is not 12 + 8 * s.
inline std::string wrongResultFileSize(std::uint64_t holds, std::int32_t s, std::uint64_t want) {
    return "file holds " + std::to_string(holds) + " bytes but a result file of " + counted(s, "course") + " holds " +
           std::to_string(want);
}

inline std::string noMemoryForResults(std::int32_t s) {
    return "cannot obtain memory for " + std::to_string(s) + " results";
}

inline std::string resultsEndEarly() { return "file ends before its results do"; }

// A file given as a text table that holds a zero byte, which no text table does: `at` is its
// offset from 0.
inline std::string binaryTable(std::uint64_t at) {
    return "a binary file, not a text table (a zero byte at byte " + std::to_string(at) + ")";
}

inline std::string utf16Table() { return "UTF-16 text, not a table this tool reads: save it as UTF-8"; }

// A quoted cell whose closing quote never comes.
inline std::string unclosedQuote() { return "a quoted cell not closed by the end of the file"; }

// A header name two or more columns have, given to `option` (--columns, --skip-columns).
inline std::string sharedColumnName(const std::string& option, const std::string& name, std::uint64_t first,
                                    std::uint64_t second) {
    return option + ": '" + shownText(name, 60) + "' names both column " + std::to_string(first) + " and column " +
           std::to_string(second) + " of the header; take them by number";
}

// A first column without a name in the header that holds the row numbers from `base` (0 or 1),
// as pandas' DataFrame.to_csv() and R's write.csv() write a row index.
inline std::string rowIndexRefused(int base) {
    const std::string numbers = base == 0 ? "0, 1, 2" : "1, 2, 3";
    return "column 1 has no name and holds the row numbers " + numbers +
           ", ...: a row index (pandas' to_csv, R's write.csv), not a course; --skip-columns 1 leaves it out";
}

// The same as a warning, when it is packed as asked, or when column 1 only lacks a name.
inline std::string rowIndexWarning(int base) {
    if (base < 0) {
        return "warning: column 1 has no name in the header: if it is a row index (pandas' to_csv, R's write.csv), "
               "--skip-columns 1 leaves it out";
    }
    const std::string numbers = base == 0 ? "0, 1, 2" : "1, 2, 3";
    return "warning: column 1 has no name and holds the row numbers " + numbers +
           ", ...: a row index (pandas' to_csv, R's write.csv) packed as a course; --skip-columns 1 leaves it out";
}

// An output that names one of the run's inputs.
inline std::string wouldReplaceInput(const std::string& input) { return "would replace the input " + input; }

}  // namespace nq
