// The timing workloads as files.
//   make_workload --list        one line a workload: its name, a tab, its description, a tab and
//                               the workload timed beside it (or nothing)
//   make_workload NAME FILE     writes the workload's time-course file and prints the nQuillet
//                               options that run it
// Scale values are each course's population standard deviation (of its samples that are not
// NaN), unless the workload fixes them.

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/workloads.hpp"
#include "io/time_course_file.hpp"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& w : nq::bench::kWorkloads) {
            std::printf("%s\t%s\t%s\n", w.name, w.description, w.base ? w.base : "");
        }
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_workload --list | make_workload NAME FILE\n");
        return 2;
    }
    for (const auto& w : nq::bench::kWorkloads) {
        if (std::strcmp(w.name, argv[1]) != 0) continue;
        std::vector<float> scales;
        std::vector<float> samples;
        for (std::int32_t k = 0; k < w.s; ++k) {
            const nq::bench::WorkloadCourse course = nq::bench::workloadCourse(w, k);
            scales.push_back(course.scale);
            samples.insert(samples.end(), course.x.begin(), course.x.end());
        }
        if (!nq::writeTimeCourses(argv[2], w.s, w.t, scales.data(), samples.data())) return 1;
        std::printf("-d %d -r %g\n", w.m, static_cast<double>(w.r));
        return 0;
    }
    std::fprintf(stderr, "make_workload: no workload %s (make_workload --list names them)\n", argv[1]);
    return 2;
}
