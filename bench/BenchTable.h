// The benchmarks' common main: Google Benchmark runs every case in interleaved rounds (random
// order, several repetitions), and each case's median real time is then printed as one table
// line against its peer of the same run:
//   BENCH|<case>|<ours>|<unit>|<peer name>|<peer>|<goal: maximum ratio ours/peer>
// bench/run collects these lines from every program into one table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace benchtable {

// One table line: the benchmark that is ours and the benchmark that is its peer, by their full
// names as Google Benchmark prints them ("BM_Name" or "BM_Name/arg").
struct Row {
    std::string strCase;
    std::string strOurs;
    std::string strPeerName;
    std::string strPeer;
    double fGoal;  // 0: no goal, the ratio is for reading
    // The ours benchmark's time covers this many cases (ports drawn in one round, say).
    int nOursPerRun = 1;
};

// A capacity figure with no peer: ours, in its own unit, to reach at least fMinimum (0 for none).
struct Figure {
    std::string strCase;
    double fValue;
    std::string strUnit;
    double fMinimum;
};

// Keeps the median of each case's repetitions, in seconds, and prints the usual console table.
class Collector : public benchmark::ConsoleReporter {
public:
    // No colour codes: the table lines share stdout with the console table.
    Collector() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.aggregate_name != "median") continue;
            std::string strName = run.run_name.function_name;
            if (!run.run_name.args.empty()) strName += "/" + run.run_name.args;
            m_seconds[strName] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median in seconds, or a negative value when the case did not run.
    double Seconds(const std::string& strName) const {
        auto it = m_seconds.find(strName);
        return it == m_seconds.end() ? -1.0 : it->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

// Microseconds above a microsecond, else nanoseconds, so that every figure keeps its digits.
inline void PrintTime(double fSeconds, double fPeerSeconds, const char*& szUnit, double& fOurs,
                      double& fPeer) {
    const bool bMicro = fSeconds >= 1e-6 || fPeerSeconds >= 1e-6;
    szUnit = bMicro ? "us" : "ns";
    const double fScale = bMicro ? 1e6 : 1e9;
    fOurs = fSeconds * fScale;
    fPeer = fPeerSeconds * fScale;
}

inline void PrintRows(const Collector& collector, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        const double fOurs = collector.Seconds(row.strOurs) / row.nOursPerRun,
                     fPeer = collector.Seconds(row.strPeer);
        if (fOurs < 0 || fPeer < 0) continue;  // filtered out on the command line
        const char* szUnit = "";
        double fO = 0, fP = 0;
        PrintTime(fOurs, fPeer, szUnit, fO, fP);
        char szGoal[32] = "-";
        if (row.fGoal > 0) std::snprintf(szGoal, sizeof szGoal, "%.2f", row.fGoal);
        std::printf("BENCH|%s|%.3f|%s|%s|%.3f|%s\n", row.strCase.c_str(), fO, szUnit, row.strPeerName.c_str(),
                    fP, szGoal);
    }
}

inline void PrintFigures(const std::vector<Figure>& figures) {
    for (const Figure& f : figures) {
        if (f.fMinimum > 0)
            std::printf("BENCH|%s|%.1f|%s|-|-|>=%g\n", f.strCase.c_str(), f.fValue, f.strUnit.c_str(),
                        f.fMinimum);
        else
            std::printf("BENCH|%s|%.1f|%s|-|-|-\n", f.strCase.c_str(), f.fValue, f.strUnit.c_str());
    }
}

// Runs the registered benchmarks in interleaved rounds unless the command line says otherwise.
// Answers false when the command line is not understood.
inline bool Run(int argc, char** argv, Collector& collector) {
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](const char* szFlag) {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], szFlag, std::strlen(szFlag)) == 0) return true;
        return false;
    };
    static char szRepetitions[] = "--benchmark_repetitions=7";
    static char szInterleave[] = "--benchmark_enable_random_interleaving=true";
    static char szAggregates[] = "--benchmark_report_aggregates_only=true";
    static char szMinTime[] = "--benchmark_min_time=0.05";
    if (!given("--benchmark_repetitions")) args.push_back(szRepetitions);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(szInterleave);
    if (!given("--benchmark_report_aggregates_only")) args.push_back(szAggregates);
    if (!given("--benchmark_min_time")) args.push_back(szMinTime);
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return false;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    return true;
}

}  // namespace benchtable
