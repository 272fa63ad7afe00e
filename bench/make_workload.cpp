// The timing workloads as files.
//   make_workload --list        one line a workload: its name, a tab, its description, a tab and
//                               the workload timed beside it (or nothing)
//   make_workload NAME FILE     writes the workload's time-course file and prints the nQuillet
//                               options that run it
//   make_workload --course white|walk|constant N FILE
//                               one course of N samples of that kind, at m = 2 and r = 0.2
// Scale values are each course's population standard deviation (of its samples that are not
// NaN), unless the workload fixes them.

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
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
    if (argc == 5 && std::strcmp(argv[1], "--course") == 0) {
        const std::pair<const char*, nq::synthetic::Shape> kinds[] = {{"white", nq::synthetic::Shape::gaussian},
                                                                      {"walk", nq::synthetic::Shape::randomWalk},
                                                                      {"constant", nq::synthetic::Shape::constant}};
        const long n = std::strtol(argv[3], nullptr, 10);
        for (const auto& [kind, shape] : kinds) {
            if (std::strcmp(kind, argv[2]) != 0 || n < 3 || n > INT32_MAX) continue;
            const nq::bench::Workload w{kind, kind, shape, 1, static_cast<std::int32_t>(n), 2, 0.2f};
            const nq::bench::WorkloadCourse course = nq::bench::workloadCourse(w, 0);
            if (!nq::writeTimeCourses(argv[4], 1, w.t, &course.scale, course.x.data())) return 1;
            std::printf("-d 2 -r 0.2\n");
            return 0;
        }
    }
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: make_workload --list | make_workload NAME FILE | make_workload --course white|walk|constant N "
                     "FILE\n");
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
