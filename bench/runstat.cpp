// runstat RUNS COMMAND [ARGS...]: runs the command RUNS times and prints
// "median_seconds min_seconds peak_rss_kib exit_status" on one line, so the
// comparison script can put programs side by side without a shell in between.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: runstat RUNS COMMAND [ARGS...]\n");
        return 2;
    }
    int runs = std::max(1, std::atoi(argv[1]));
    std::vector<double> seconds;
    long peakKib = 0;
    int lastStatus = 0;
    for (int i = 0; i < runs; ++i) {
        // Every run starts with no dirty pages waiting: otherwise the write
        // back of the previous run's output lands on whichever program runs
        // next, and the figures measure the order of the runs.
        sync();
        auto start = std::chrono::steady_clock::now();
        pid_t child = fork();
        if (child == 0) {
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) < 0) {
            std::perror("runstat");
            return 2;
        }
        auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
        peakKib = std::max(peakKib, usage.ru_maxrss);
        lastStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.4f %.4f %ld %d\n", seconds[seconds.size() / 2], seconds.front(), peakKib,
                lastStatus);
    return 0;
}
