/*
 * Builds and recognises the numbered names of part files, and writes and reads the JSON list that
 * records them with their course counts. The name functions share one pattern, a prefix, "-", at
 * least four digits and ".tc", so a change to how names are built must also be made where they are
 * matched. Writing goes from a PartsList through its JSON text to the output; reading loads the
 * bytes under a size limit, then parses and checks them. The parser insists that a recorded total
 * equals the sum over the parts, so a list must hold that sum before it is written.
 */
#include "datatool/formats/parts_file.hpp"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "datatool/courses/scale_list.hpp"
#include "datatool/formats/json_text.hpp"
#include "datatool/text/standard_input.hpp"
#include "io/data_report.hpp"
#include "io/file_closer.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"

namespace nq::data {
namespace {

// A JSON number that is a whole count from 0 to 2^31 - 1, written without sign, fraction or exponent.
bool countFrom(const JsonValue* value, std::int32_t& count) {
    // A null `value`, which is what a missing member gives, fails here too, so callers pass member
    // lookups straight in. On any failure `count` keeps what it held.
    if (!value || value->kind != JsonValue::Kind::number) return false;
    const auto whole = value->text == "0" ? std::optional<std::int32_t>(0) : parsePositiveCount(value->text);
    if (whole) count = *whole;
    return whole.has_value();
}

// A million parts take about 50 MB; anything larger is some other file given by mistake.
constexpr std::size_t kLargestListBytes = std::size_t{64} << 20;

// Part numbers have at least this many digits.
constexpr int kPartNumberDigits = 4;

}  // namespace

std::string partFileName(const std::string& prefix, std::size_t number, std::size_t count) {
    // The width follows the number of parts, so all names of one set have equal length and sort in
    // part order: with 12000 parts, number 7 becomes "-00007.tc"; with 20 parts, "-0007.tc".
    const int width = std::max<int>(kPartNumberDigits, static_cast<int>(std::to_string(count).size()));
    return prefix + "-" + zeroPadded(static_cast<std::int64_t>(number), width) + ".tc";
}

bool isPartName(const std::string& file, const std::string& prefix) {
    const std::string stem = std::filesystem::path(prefix).filename().string() + "-";
    // The length test comes first: it ensures four characters for the number and keeps the
    // subtraction below from wrapping. For prefix "out/run", "run-0001.tc" passes and "run-001.tc"
    // does not.
    if (file.size() < stem.size() + kPartNumberDigits + 3 || file.compare(0, stem.size(), stem) != 0 ||
        file.compare(file.size() - 3, 3, ".tc") != 0) {
        return false;
    }
    const std::string digits = file.substr(stem.size(), file.size() - stem.size() - 3);
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

// Searches dashes from the right, so dashes in the prefix or in a later suffix do no harm:
// "run-2-0012.out-5" skips "-5", which has too few digits, and gives "run-2.parts.json" in the
// same folder. A dash at the very start is not tried, as no prefix would be left. The result is
// empty when no part number is found.
std::string partsListBeside(const std::string& result) {
    const std::filesystem::path path(result);
    const std::string base = path.filename().string();
    // The last "-" followed by a part number that ends the name or a dot.
    for (std::size_t dash = base.rfind('-'); dash != std::string::npos && dash > 0; dash = base.rfind('-', dash - 1)) {
        std::size_t end = dash + 1;
        while (end < base.size() && base[end] >= '0' && base[end] <= '9') ++end;
        if (end - dash - 1 >= static_cast<std::size_t>(kPartNumberDigits) && (end == base.size() || base[end] == '.')) {
            return (path.parent_path() / (base.substr(0, dash) + ".parts.json")).string();
        }
    }
    return {};
}

bool namedForPart(const std::string& result, const Part& part) {
    std::string stem = part.file;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".tc") == 0) stem.resize(stem.size() - 3);
    const std::string base = std::filesystem::path(result).filename().string();
    // The character after the stem must not be a digit, or "run-00012.txt" would pass as a result
    // of part "run-0001.tc". A name shorter than the stem already fails the comparison, so the
    // index stays in range.
    return base.compare(0, stem.size(), stem) == 0 &&
           (base.size() == stem.size() || base[stem.size()] < '0' || base[stem.size()] > '9');
}

std::string partsListText(const PartsList& list) {
    std::string text = "{\n  " + jsonNameMembers("source", list.source, ",\n  ") + ",\n  \"courses\": " + std::to_string(list.courses) +
                       ",\n  \"samples_per_course\": " + std::to_string(list.samplesPerCourse) + ",\n  \"parts\": [";
    for (std::size_t i = 0; i < list.parts.size(); ++i) {
        text += (i == 0 ? "\n    " : ",\n    ");
        text += "{" + jsonNameMembers("file", list.parts[i].file) + ", \"courses\": " + std::to_string(list.parts[i].courses) + "}";
    }
    return text + "\n  ]\n}\n";
}

bool writePartsList(const std::string& name, const PartsList& list) {
    const std::string text = partsListText(list);
    return writeOutput(name, [&](OutputBytes& out) { return putBytes(out, text.data(), text.size()); });
}

// `list` is cleared first and filled as parts are accepted, so after a failure it may hold some of
// them and must not be used.
bool parsePartsList(const std::string& text, PartsList& list, std::string& problem) {
    list = PartsList{};
    JsonValue document;
    if (!parseJson(text, document, problem)) {
        problem = notJson(problem);
        return false;
    }
    const JsonValue* parts = document.kind == JsonValue::Kind::object ? document.member("parts") : nullptr;
    if (!parts || parts->kind != JsonValue::Kind::array) {
        problem = noPartsInList();
        return false;
    }
    // Summed in 64 bits, so that counts which each fit 32 bits can be added before the limit is
    // tested.
    std::int64_t total = 0;
    for (std::size_t i = 0; i < parts->items.size(); ++i) {
        const JsonValue& item = parts->items[i];
        const JsonValue* file = item.kind == JsonValue::Kind::object ? item.member("file") : nullptr;
        Part part{};
        if (!file || file->kind != JsonValue::Kind::string || !countFrom(item.member("courses"), part.courses)) {
            problem = partLacksFields(i + 1);
            return false;
        }
        part.file = jsonNameOf(item, "file");
        total += part.courses;
        list.parts.push_back(std::move(part));
    }
    if (total > INT32_MAX) {
        problem = partsHoldTooMany(total);
        return false;
    }
    if (const JsonValue* source = document.member("source"); source && source->kind == JsonValue::Kind::string) {
        list.source = jsonNameOf(document, "source");
    }
    // The result is ignored on purpose of leniency: a missing or malformed value leaves the
    // default from the cleared list.
    countFrom(document.member("samples_per_course"), list.samplesPerCourse);
    // The total may be absent, but one that is present must be a valid count equal to the sum.
    if (document.member("courses") && (!countFrom(document.member("courses"), list.courses) || list.courses != total)) {
        problem = partsCountDisagrees(total, document.member("courses")->text);
        return false;
    }
    list.courses = static_cast<std::int32_t>(total);
    return true;
}

bool readPartsList(const std::string& given, PartsList& list, FileFailure* failure) {
    errno = 0;
    const std::string name = shownName(given);
    OwnedFile owned(isStandardInput(given) ? nullptr : std::fopen(given.c_str(), "rb"));
    if (!owned && !isStandardInput(given)) {
        reportSystemError(name, errno, failure);
        return false;
    }
    // Standard input is only borrowed: `owned` stays empty for it, so it is not closed on return.
    std::FILE* const file = owned ? owned.get() : stdin;
    std::string text;
    char chunk[65536];
    std::size_t got = 0;
    // Reading stops soon after the limit is passed, so a huge or endless input cannot fill memory.
    // The chunk read last is then dropped, which is harmless because the size check below refuses
    // the list anyway.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() <= kLargestListBytes) {
        text.append(chunk, got);
    }
    if (std::ferror(file)) {
        reportSystemError(name, errno, failure);
        return false;
    }
    std::string problem;
    if (text.size() > kLargestListBytes) {
        reportFileProblem(name, partsListTooLarge(kLargestListBytes >> 20), failure);
        return false;
    }
    if (!parsePartsList(text, list, problem)) {
        reportFileProblem(name, problem, failure);
        return false;
    }
    return true;
}

}  // namespace nq::data
