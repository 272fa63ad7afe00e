// Writes the time-course file of one timing workload and prints the nQuillet options that run
// it: make_workload NAME FILE. Scale values are each course's population standard deviation.

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/workloads.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_workload A|B|C|D|E|F FILE\n");
        return 2;
    }
    for (const auto& w : nq::bench::kWorkloads) {
        if (std::strcmp(w.name, argv[1]) != 0) continue;
        std::vector<float> scales;
        std::vector<float> samples;
        for (std::int32_t k = 0; k < w.s; ++k) {
            const auto x = nq::testing::makeSeries(w.shape, w.t, static_cast<std::uint64_t>(k) + 1);
            scales.push_back(nq::testing::standardDeviation(x));
            samples.insert(samples.end(), x.begin(), x.end());
        }
        std::FILE* out = std::fopen(argv[2], "wb");
        if (!out) {
            std::perror(argv[2]);
            return 1;
        }
        // The hosts this runs on are little-endian, as the format is.
        const std::int32_t header[2] = {w.s, w.t};
        const bool ok = std::fwrite(header, 4, 2, out) == 2 &&
                        std::fwrite(scales.data(), 4, scales.size(), out) == scales.size() &&
                        std::fwrite(samples.data(), 4, samples.size(), out) == samples.size();
        if (std::fclose(out) != 0 || !ok) {
            std::perror(argv[2]);
            return 1;
        }
        std::printf("-d %d -r %g\n", w.m, static_cast<double>(w.r));
        return 0;
    }
    std::fprintf(stderr, "make_workload: no workload %s\n", argv[1]);
    return 2;
}
