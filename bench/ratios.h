#pragma once
// A console reporter that also prints, after the table, the ratio of each benchmark's real time
// per iteration to that of its peer measured in the same run, and the same ratio of processor
// times (steadier on a loaded machine for single-threaded work). With repetitions, the mean,
// median and (where a benchmark computes it) minimum are compared.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_ratios {

// Pairs are (ours, peer) name prefixes; a run named prefix + suffix is matched with the peer
// run that has the same suffix (the arguments).
class Reporter : public benchmark::ConsoleReporter {
public:
    explicit Reporter(std::vector<std::pair<std::string, std::string>> pairs)
        : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0 &&
                (r.run_type != Run::RT_Aggregate || r.aggregate_name == "mean" ||
                 r.aggregate_name == "median" || r.aggregate_name == "min"))
                m_times[r.benchmark_name()] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nratio = our time / peer time (below 1: faster than the peer); rate = its "
                    "inverse; cpu = the ratio of processor times\n");
        for (const auto& [ours, peer] : m_pairs)
            for (const auto& [name, t] : m_times) {
                if (name.rfind(ours, 0) != 0)
                    continue;
                const std::string suffix = name.substr(ours.size());
                auto it = m_times.find(peer + suffix);
                if (it == m_times.end() || it->second.first <= 0 || it->second.second <= 0)
                    continue;
                std::printf("%-48s / %-40s %8.3f (rate %.3f x, cpu %.3f)\n", name.c_str(),
                            (peer + suffix).c_str(), t.first / it->second.first,
                            it->second.first / t.first, t.second / it->second.second);
            }
        std::fflush(stdout);
    }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::map<std::string, std::pair<double, double>> m_times; // real, processor
};

inline int Main(int argc, char** argv, std::vector<std::pair<std::string, std::string>> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Reporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_ratios
