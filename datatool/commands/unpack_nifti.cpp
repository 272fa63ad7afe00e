// unpack-nifti: the results of a pack-nifti run back as two 3D maps with the image's geometry,
// each with its sidecar.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "datatool/commands/commands.hpp"
#include "datatool/commands/nifti_arguments.hpp"
#include "datatool/formats/json_text.hpp"
#include "datatool/formats/nifti_image.hpp"
#include "datatool/formats/voxel_sidecar.hpp"
#include "datatool/text/float_text.hpp"
#include "datatool/text/standard_input.hpp"
#include "io/data_report.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"
#include "io/result_file.hpp"
#include "io/utf8_text.hpp"

namespace nq::data {
namespace {

// The BIDS-derivative style sidecar of one map.
std::string mapSidecar(const char* estimate, const ResultFile& results, const std::string& scale,
                       const Selection& selection) {
    const std::string r = formatFloat(results.r);
    // ToleranceFactor is a bare number when r is finite and a quoted string otherwise, because
    // JSON has no literal for infinity or NaN. Sources_bytes is added only when the image name is
    // not UTF-8, and Mask is null when no mask was given.
    return "{\n  \"Description\": " +
           jsonString(std::string(estimate) + " of each voxel's time course, m = " + std::to_string(results.m) +
                      ", r = " + r + "; NaN outside the selected voxels") +
           ",\n  \"Estimate\": " + jsonString(estimate) + ",\n  \"EmbeddingDimension\": " + std::to_string(results.m) +
           ",\n  \"ToleranceFactor\": " + (std::isfinite(results.r) ? r : jsonString(r)) +
           ",\n  \"ScaleRule\": " + jsonString(scale) + ",\n  \"Sources\": [" + jsonString(selection.imageName) + "]" +
           (isUtf8(selection.imageName) ? "" : ",\n  \"Sources_bytes\": [" + jsonString(percentEncoded(selection.imageName)) + "]") +
           ",\n  " + (selection.maskName.empty() ? std::string("\"Mask\": null") : jsonNameMembers("Mask", selection.maskName, ",\n  ")) +
           ",\n  \"GeneratedBy\": [{\"Name\": \"nQuillet\", \"Version\": " + jsonString(kVersion) + "}]\n}\n";
}

// PREFIX-sampen.nii.gz, or with a PREFIX that ends in .nii or .nii.gz, that as the stem and kind.
void mapNames(const std::string& prefix, std::string& stem, std::string& extension) {
    // These defaults stand when neither ending matches.
    stem = prefix;
    extension = ".nii.gz";
    for (const char* ending : {".nii.gz", ".nii"}) {
        const std::size_t n = std::strlen(ending);
        // The comparison is strict, so a prefix that is nothing but an ending never leaves an
        // empty stem: "out/run1.nii" gives "out/run1" and ".nii", while ".nii" alone stays the
        // stem and gets ".nii.gz".
        if (prefix.size() > n && prefix.compare(prefix.size() - n, n, ending) == 0) {
            stem = prefix.substr(0, prefix.size() - n);
            extension = ending;
            return;
        }
    }
}

}  // namespace

// Finds the voxels the results belong to, encodes one map per estimate in memory and then writes
// the maps and sidecars together. Results carry no voxel positions here: value k goes to
// voxels[k], so the voxel list must have the order used when packing.
int runUnpackNifti(const Arguments& arguments) {
    ParsedArguments parsed;
    if (const int status = scanUnpackNiftiArguments(arguments, parsed); status != 0) return status;
    const std::string& resultsName = parsed.files[0];
    std::string stem, extension;
    mapNames(parsed.files[2], stem, extension);
    // The two maps come first and their sidecars after them, sample entropy before approximate
    // entropy in both pairs. The indexes used below depend on this order.
    const std::string names[] = {stem + "-sampen" + extension, stem + "-apen" + extension, stem + "-sampen.json",
                                 stem + "-apen.json"};
    if (outputIsAnInput({names[0], names[1], names[2], names[3]},
                        {resultsName, parsed.files[1], parsed.value("--mask", ""), parsed.value("--voxels", "")})) {
        return 1;
    }
    ResultFile results;
    if (!loadResultFile(resultsName, results)) return 1;
    Selection selection;
    const std::string mask = parsed.value("--mask", "");
    if (!selectVoxels(parsed.files[1], mask, selection)) return 1;
    std::vector<std::int64_t> voxels;
    // This is what ScaleRule says in the map sidecars when no --voxels record is given.
    std::string scale = "unknown";
    if (parsed.has("--voxels")) {
        if (!checkAgainstSidecar(parsed.value("--voxels", ""), selection, voxels, scale)) return 1;
    } else {
        // Without the record, the count tells whether voxels with missing values were left out.
        voxels = selection.chosen;
        // For example, with 1000 voxels chosen and 990 results, the voxels with missing values are
        // left out. If 990 remain the run goes on, otherwise the check below refuses it.
        if (static_cast<std::size_t>(results.s) != voxels.size()) voxels = selection.after(MissingRule::drop);
    }
    // Values and voxels are paired by position, so the counts must be equal before encoding.
    if (static_cast<std::size_t>(results.s) != voxels.size()) {
        const std::string selector = mask.empty() ? selection.imageName : selection.imageName + " with " + mask;
        // Without a record the message gives the count of all chosen voxels, not the one left
        // after dropping.
        reportFileProblem(resultsName,
                          resultsForVoxels(results.s, selector, parsed.has("--voxels") ? voxels.size() : selection.chosen.size()));
        return 1;
    }
    // Equal counts do not prove that these are the same voxels, as another mask could select just
    // as many. Without a record the run therefore goes on with a warning.
    if (!parsed.has("--voxels")) {
        reportFileProblem(resultsName, uncheckedSelectionWarning());
    }
    const std::string settings = ", m=" + std::to_string(results.m) + ", r=" + formatFloat(results.r);
    // Same order as estimates and as the first two names, since one index k runs through all
    // three.
    const float* values[] = {results.results.sampleEntropy.get(), results.results.approximateEntropy.get()};
    const char* estimates[] = {"sample entropy", "approximate entropy"};
    // Declared outside the loop because the outputs refer to these bytes until writeOutputs has
    // run.
    std::string encoded[2];
    std::string sidecars[2];
    std::vector<PlannedOutput> outputs;
    for (int k = 0; k < 2; ++k) {
        if (!encodeMap(selection.image.get(), voxels, values[k], estimates[k] + settings, names[k], encoded[k])) {
            reportFileProblem(names[k], mapNotEncoded());
            return 1;
        }
        // The capture binds to the array element itself, so it does not depend on k after the loop
        // and the encoded map is not copied.
        outputs.push_back({names[k], [&bytes = encoded[k]](OutputBytes& out) { return putBytes(out, bytes.data(), bytes.size()); }});
        sidecars[k] = mapSidecar(estimates[k], results, scale, selection);
    }
    outputs.push_back(textOutput(names[2], sidecars[0]));
    outputs.push_back(textOutput(names[3], sidecars[1]));
    // Both maps and their sidecars reach their names only once all four are completely written.
    return writeOutputs(outputs) ? 0 : 1;
}


}  // namespace nq::data
