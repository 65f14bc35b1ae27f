#pragma once

// A shared library that is opened the first time one of its functions is called rather than when
// the program starts. A library the first window does not need costs the dynamic loader time and
// the process memory at start-up; the program instead links stand-in definitions of the functions
// it calls (LYM_ON_DEMAND below), each of which looks up the real function on its first call and
// forwards to it.

#include <mutex>

class OnDemandLibrary {
public:
    // `role` says what the library is for, in the message printed when it is missing; the file
    // names are what the platform's loader is asked for: the soname on Linux, the DLL on Windows.
    constexpr OnDemandLibrary(const char *role, const char *linuxFile, const char *windowsFile)
        : role_(role)
        , linuxFile_(linuxFile)
        , windowsFile_(windowsFile) {}
    OnDemandLibrary(const OnDemandLibrary &) = delete;
    OnDemandLibrary &operator=(const OnDemandLibrary &) = delete;

    // The library's function `name`, opening the library first if no call has yet. Safe from any
    // thread. A library or function that cannot be found ends the program with a message that
    // names it: a program without it is broken, not degraded.
    void *function(const char *name);

    template <typename Function> Function function(const char *name) {
        return reinterpret_cast<Function>(function(name));
    }

private:
    void *handle();

    const char *role_;
    const char *linuxFile_;
    const char *windowsFile_;
    std::once_flag opened_;
    void *handle_ = nullptr;
};

// Declares `real`, the library's own function `name`, looked up on the first pass only.
#define LYM_ON_DEMAND_REAL(library, name) static const auto real = (library).function<decltype(&name)>(#name)

// Defines the C function `name` (declared by the library's header) as a stand-in that forwards to
// the library's own: LYM_ON_DEMAND(gifLibrary, int, EGifCloseFile, (GifFileType *file, int *error),
// (file, error)). Stand-ins stay inside the program (LYM_ON_DEMAND_HIDDEN), so a library that
// links the real one directly keeps calling it directly.
#if defined(__GNUC__) && !defined(_WIN32)
#define LYM_ON_DEMAND_HIDDEN __attribute__((visibility("hidden")))
#else
#define LYM_ON_DEMAND_HIDDEN
#endif
#define LYM_ON_DEMAND(library, result, name, parameters, arguments)                                          \
    extern "C" LYM_ON_DEMAND_HIDDEN result name parameters {                                                 \
        LYM_ON_DEMAND_REAL(library, name);                                                                   \
        return real arguments;                                                                               \
    }
