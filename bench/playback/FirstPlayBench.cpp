// The first "播放" after start-up beside a later one. Each run is a fresh process of
// first_play_probe, which starts the main window as the program does and times a first and a later
// click to the mini player's loadFinished. Runs with the start-up warm-up and without it (--cold)
// alternate, so load on the machine falls on both; the medians give the ratios and the memory the
// warm-up costs before any play.
//
//   bench_first_play [runs]     (default 11 runs of each)

#include "SideBySide.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using benchside::median;

namespace {

struct Sample {
    double first = 0, later = 0;
    long treeKb = 0;
};

bool runProbe(bool cold, Sample &sample) {
    const std::string command = std::string("\"") + FIRST_PLAY_PROBE + "\"" + (cold ? " --cold" : "") + " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    const int fields = std::fscanf(pipe, "%lf %lf %ld", &sample.first, &sample.later, &sample.treeKb);
    return pclose(pipe) == 0 && fields == 3;
}

} // namespace

int main(int argc, char **argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    std::vector<double> warmFirst, warmLater, warmKb, coldFirst, coldLater, coldKb;
    for (int i = 0; i < runs; ++i) {
        for (const bool cold : {false, true}) {
            Sample s;
            if (!runProbe(cold, s)) {
                std::fprintf(stderr, "first_play_probe%s failed\n", cold ? " --cold" : "");
                return 1;
            }
            (cold ? coldFirst : warmFirst).push_back(s.first);
            (cold ? coldLater : warmLater).push_back(s.later);
            (cold ? coldKb : warmKb).push_back(static_cast<double>(s.treeKb));
            std::printf("%s: first %.1f ms, later %.1f ms, memory before the first play %.1f MB\n",
                        cold ? "without warm-up" : "with warm-up", s.first, s.later, s.treeKb / 1024.0);
        }
    }
    std::printf("medians: with warm-up first %.1f ms, later %.1f ms; without: first %.1f ms, later %.1f ms\n",
                median(warmFirst), median(warmLater), median(coldFirst), median(coldLater));
    std::printf("memory of the program and its web engine processes before the first play: %.1f MB with "
                "warm-up, %.1f MB without\n",
                median(warmKb) / 1024.0, median(coldKb) / 1024.0);
    benchside::printFigure("first play after start-up / later play (to loadFinished)",
                           median(warmFirst) / median(warmLater), benchside::Goal::AtMost, 1.5);
    std::printf("  without the warm-up the first play is %.2f of a later one\n", median(coldFirst) / median(coldLater));
    return 0;
}
