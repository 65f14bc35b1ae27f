// The web engine starts its helper processes (the page processes, the audio service, and the
// processes they are made from) through this launcher, which runs Qt's own helper with jemalloc
// in place of the C library's allocator. The engine's library allocates through malloc, and the
// C library's per-thread arenas kept what a playing movie's page had freed: a page process held
// some 115 MB of heap, and its size moved by 50 MB between plays with the order of the frees.
//
// The program names Qt's helper in LANYINGMI_ENGINE_PROCESS and this launcher in the engine's
// QTWEBENGINEPROCESS_PATH. The helper keeps its arguments; its name comes first, as the engine
// would have started it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// One arena for every thread: a page process allocates mostly on its main thread, and memory one
// thread frees is then used again by the others instead of waiting in an arena of its own.
constexpr char kAllocatorSettings[] = "narenas:1";

} // namespace

int main(int argc, char **argv) {
    const char *helper = std::getenv("LANYINGMI_ENGINE_PROCESS");
    if (argc < 1 || !helper || !*helper) {
        std::fputs("lanyingmi_engine_process: LANYINGMI_ENGINE_PROCESS names no helper to run\n", stderr);
        return 127;
    }
    // Without the allocator (removed since the program was installed) the helper runs as Qt
    // starts it. A user's own preloads stay, after it.
    if (access(LYM_ENGINE_ALLOCATOR, R_OK) == 0) {
        std::string preload = LYM_ENGINE_ALLOCATOR;
        if (const char *user = std::getenv("LD_PRELOAD"); user && *user)
            preload.append(":").append(user);
        setenv("LD_PRELOAD", preload.c_str(), 1);
        setenv("MALLOC_CONF", kAllocatorSettings, 0);
    }
    argv[0] = const_cast<char *>(helper);
    execv(helper, argv);
    std::perror(helper);
    return 127;
}
