#pragma once
// Runs a benchmark program's pairs side by side: every benchmark repeated in random interleaved
// order, so that a change in machine load falls on both sides of a ratio, and the medians kept
// for the ratios the program prints at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchside {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> realTime; // median real time of each benchmark
    std::map<std::string, double> cpuTime;  // median CPU time of the benchmark thread

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // "BM_Name", or "BM_Name/775" for a benchmark with an argument.
                const std::string key = run.run_name.function_name +
                                        (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args);
                realTime[key] = run.GetAdjustedRealTime();
                cpuTime[key] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // ours ÷ theirs by median real time; 0 when either is missing.
    double ratio(const std::string &ours, const std::string &theirs) const { return divide(realTime, ours, theirs); }
    double cpuRatio(const std::string &ours, const std::string &theirs) const {
        return divide(cpuTime, ours, theirs);
    }

private:
    static double divide(const std::map<std::string, double> &medians, const std::string &ours,
                         const std::string &theirs) {
        const auto a = medians.find(ours), b = medians.find(theirs);
        return (a == medians.end() || b == medians.end() || b->second == 0) ? 0 : a->second / b->second;
    }
};

// The median of `values` (the upper one of an even count); 0 for none.
template <typename T> T median(std::vector<T> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Every figure a benchmark program measures against its goal is printed as one line
//   figure | <what> | <value> | <= or >= | <goal> | met or NOT met
// which `./x bench` gathers into the table of bench/README.md.
enum class Goal { AtMost, AtLeast };

inline void printFigure(const char *what, double value, Goal kind, double goal) {
    const bool met = kind == Goal::AtMost ? value <= goal : value >= goal;
    std::printf("figure | %s | %.2f | %s | %.2f | %s\n", what, value, kind == Goal::AtMost ? "<=" : ">=", goal,
                met ? "met" : "NOT met");
    std::fflush(stdout);
}

// Prints the figure ours ÷ theirs (median real time) against an upper goal, when both medians
// were measured.
inline void printRatio(const MedianReporter &reporter, const char *what, const std::string &ours,
                       const std::string &theirs, double goal) {
    if (const double r = reporter.ratio(ours, theirs))
        printFigure(what, r, Goal::AtMost, goal);
}

// Initialises Google Benchmark with `repetitions` interleaved repetitions and only the aggregates
// reported, unless the command line says otherwise.
inline void initialize(int &argc, char **argv, std::vector<char *> &storage, int repetitions) {
    static std::string repeat;
    repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    storage.assign(argv, argv + argc);
    storage.insert(storage.begin() + 1, {repeat.data(), interleave, aggregates});
    int count = static_cast<int>(storage.size());
    benchmark::Initialize(&count, storage.data());
    argc = count;
}

} // namespace benchside
