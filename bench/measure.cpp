// bench_measure RESULT COMMAND [ARGUMENTS...]
//
// Runs the command, waits for it and writes "<seconds> <peak resident KiB>" to the file RESULT;
// exits with the command's exit status. The benchmark starts its child processes through this small
// program because Linux counts the memory of the process that starts a child into the child's peak
// (the peak of the old address space is carried over by exec), and the benchmark itself is large.

#include <chrono>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_measure RESULT COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0)
        return 127;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return 127;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (FILE *result = std::fopen(argv[1], "w")) {
        std::fprintf(result, "%.6f %ld\n", seconds, usage.ru_maxrss);
        std::fclose(result);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
