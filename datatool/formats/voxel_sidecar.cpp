/*
 * Writes a voxel selection as a JSON record and later checks a fresh selection against such a
 * record. Both directions go through dimensionsOf and checksumOf, so a change to the text either
 * one makes leaves existing records failing the check. The check reads and parses the file, takes
 * the missing-value rule from it, derives the voxel list again under that rule, and compares first
 * the dimensions, then the count and checksum. The affine is written to the record but takes no
 * part in the comparison.
 */
#include "datatool/formats/voxel_sidecar.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "datatool/formats/json_text.hpp"
#include "io/data_report.hpp"
#include "io/report.hpp"

namespace nq::data {
namespace {

// FNV-1a over the voxel indices as 8 little-endian bytes each.
std::string checksumOf(const std::vector<std::int64_t>& voxels) {
    // The starting value is also the result for an empty list: "fnv1a64:cbf29ce484222325".
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::int64_t v : voxels) {
        for (int byte = 0; byte < 8; ++byte) {
            // Shifting instead of reading memory keeps the hash the same on machines of either
            // byte order. Voxel 258 (0x102) feeds in 2, then 1, then six zeros. The order of the
            // list counts too, so both sides must hash ascending indices.
            hash ^= static_cast<std::uint64_t>(v) >> (8 * byte) & 0xffu;
            hash *= 0x100000001b3u;
        }
    }
    // Eight characters of prefix, sixteen hex digits and the terminator make 25 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The comma and space must match how checkAgainstSidecar rebuilds the recorded array, because the
// two are compared as text, such as "[64, 64, 30, 200]".
std::string dimensionsOf(const nifti_image* image) {
    return "[" + std::to_string(image->nx) + ", " + std::to_string(image->ny) + ", " + std::to_string(image->nz) + ", " +
           std::to_string(image->nt) + "]";
}

// Gives an array of four row arrays; an identity matrix begins "[[1, 0, 0, 0], [0, 1, 0, 0]".
std::string affineText(const nifti_dmat44& m) {
    std::string text = "[";
    for (int i = 0; i < 4; ++i) {
        text += i == 0 ? "[" : ", [";
        for (int j = 0; j < 4; ++j) {
            char number[32];
            std::snprintf(number, sizeof number, "%s%.9g", j == 0 ? "" : ", ", m.m[i][j]);
            text += number;
        }
        text += "]";
    }
    return text + "]";
}

bool readWhole(const std::string& name, std::string& text) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        // errno is read straight after the failed open, before another call can change it.
        reportSystemError(name, errno);
        return false;
    }
    std::ostringstream all;
    // An empty file inserts nothing and sets the stream's fail bit, but str() still gives an empty
    // text, so it is left to the JSON parser to judge.
    all << in.rdbuf();
    text = all.str();
    return true;
}

}  // namespace

// The sidecar that lets unpack-nifti check it puts the results at the voxels they came from.
std::string voxelSidecar(const Selection& selection, const std::vector<std::int64_t>& voxels, MissingRule missing,
                         ScaleRule scale) {
    const nifti_image* image = selection.image.get();
    // Whatever is neither drop nor keep is recorded as refuse.
    const char* missingName = missing == MissingRule::drop ? "drop" : missing == MissingRule::keep ? "keep" : "refuse";
    // The count and checksum describe `voxels`, the list after the missing-value rule, while the
    // selection text describes how voxels were picked before it.
    return "{\n  " + jsonNameMembers("image", selection.imageName, ",\n  ") + ",\n  \"dimensions\": " + dimensionsOf(image) +
           ",\n  \"affine\": " + affineText(affineOf(image)) + ",\n  " +
           (selection.maskName.empty() ? std::string("\"mask\": null") : jsonNameMembers("mask", selection.maskName, ",\n  ")) +
           ",\n  \"selection\": " + jsonString(selection.rule()) + ",\n  \"missing\": \"" + missingName +
           "\",\n  \"scale\": \"" + scaleRuleName(scale) + "\",\n  \"voxels\": " + std::to_string(voxels.size()) +
           ",\n  \"checksum\": \"" + checksumOf(voxels) + "\"\n}\n";
}

// Checks the selection against a pack-nifti sidecar and sets the voxels and scale rule it records.
bool checkAgainstSidecar(const std::string& sidecarName, const Selection& selection, std::vector<std::int64_t>& voxels,
                         std::string& scale) {
    std::string json, problem;
    JsonValue record;
    if (!readWhole(sidecarName, json)) return false;
    if (!parseJson(json, record, problem)) {
        reportFileProblem(sidecarName, notJson(problem));
        return false;
    }
    // A field's text when it is there with the kind wanted.
    auto field = [&record](const char* key, JsonValue::Kind kind) -> std::optional<std::string> {
        const JsonValue* value = record.member(key);
        // A member of the wrong kind counts as absent, so "voxels": "12" fails like a record
        // without voxels.
        if (!value || value->kind != kind) return std::nullopt;
        if (kind != JsonValue::Kind::array) return value->text;
        std::string items;
        for (const JsonValue& item : value->items) items += (items.empty() ? "" : ", ") + item.text;
        return "[" + items + "]";
    };
    const auto missing = field("missing", JsonValue::Kind::string);
    const auto count = field("voxels", JsonValue::Kind::number);
    const auto checksum = field("checksum", JsonValue::Kind::string);
    const auto dimensions = field("dimensions", JsonValue::Kind::array);
    // An absent rule and a word parseMissingRule does not know both end in the same report below.
    const auto rule = missing ? parseMissingRule(*missing) : std::nullopt;
    if (!rule || !count || !checksum || !dimensions) {
        reportFileProblem(sidecarName, notVoxelRecord());
        return false;
    }
    // The scale rule is optional in a record. Both output parameters are set before the
    // comparisons, so after a false return they may already have changed.
    scale = field("scale", JsonValue::Kind::string).value_or("unknown");
    voxels = selection.after(*rule);
    const std::string selector =
        selection.maskName.empty() ? selection.imageName : selection.imageName + " with " + selection.maskName;
    // The checksum covers bare indices, which mean other places on another grid: index 10 is
    // 10,0,0 when nx is 20 but 0,1,0 when nx is 10.
    if (*dimensions != dimensionsOf(selection.image.get())) {
        reportFileProblem(sidecarName, recordedDimensions(*dimensions, selection.imageName, dimensionsOf(selection.image.get())));
        return false;
    }
    // The count is compared as text, so 1000 written as 1e3 does not match.
    if (*count != std::to_string(voxels.size()) || *checksum != checksumOf(voxels)) {
        reportFileProblem(sidecarName, recordedVoxels(*count, *checksum, selector, voxels.size(), checksumOf(voxels)));
        return false;
    }
    return true;
}

}  // namespace nq::data
