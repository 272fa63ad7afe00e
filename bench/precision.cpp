// How far the single-precision estimates stand from the same estimates computed in double
// precision from the same match counts, by kind of course and length: what the result bits mean.
// Usage: precision   (prints a table; m = 2, r = 0.2, scale value the standard deviation)

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/entropy.hpp"
#include "engine/template_matching.hpp"
#include "synthetic/courses.hpp"

int main() {
    std::printf("%-8s %-7s %-16s %-16s %-12s %-16s %-16s %-12s\n", "t", "shape", "sampen (float)", "sampen (double)",
                "difference", "apen (float)", "apen (double)", "difference");
    const std::pair<nq::synthetic::Shape, const char*> shapes[] = {
        {nq::synthetic::Shape::gaussian, "white"}, {nq::synthetic::Shape::ar1, "AR(1)"}, {nq::synthetic::Shape::randomWalk, "walk"}};
    for (std::int32_t t : {600, 1000, 10000, 100000, 1000000}) {
        for (const auto& [shape, shapeName] : shapes) {
            const std::int32_t m = 2;
            const auto x = nq::synthetic::makeSeries(shape, t, 7);
            const float scale = nq::synthetic::standardDeviation(x);
            nq::MatchCounts counts;
            nq::MatchWorkspace workspace;
            if (!nq::obtainMatchCounts(t, counts) ||
                !nq::obtainMatchWorkspace(t, m, nq::chooseMatchKernel(), workspace)) {
                return 1;
            }
            const nq::CourseEntropy e = nq::measureTimeCourse(x.data(), t, m, 0.2f, scale, counts, workspace);

            // The same counts, every sum and logarithm in double.
            const std::int32_t n = t - m;
            long double pairsM = 0, pairsM1 = 0, phiM = 0, phiM1 = 0;
            std::int64_t lastMatches = counts.countM[n];
            for (std::int32_t q = 0; q < n; ++q) {
                pairsM1 += counts.countM1[q];
                phiM += std::log(static_cast<double>(counts.countM[q]) + 1.0);
                phiM1 += std::log(static_cast<double>(counts.countM1[q]) + 1.0);
                pairsM += counts.countM[q];
            }
            pairsM -= static_cast<long double>(lastMatches);  // as the pair scan left them
            phiM += std::log(static_cast<double>(counts.countM[n]) + 1.0);
            const double sampEn = std::log(static_cast<double>(pairsM / pairsM1));
            const double apEn = static_cast<double>(phiM / (n + 1) - std::log(n + 1.0) - (phiM1 / n - std::log(double(n))));
            std::printf("%-8d %-7s %-16.9g %-16.9g %-12.2e %-16.9g %-16.9g %-12.2e\n", t,
                        shapeName, e.sampleEntropy, sampEn,
                        e.sampleEntropy - sampEn, e.approximateEntropy, apEn, e.approximateEntropy - apEn);
        }
    }
    return 0;
}
