/*
 * Opens a library through the platform's loader on first use and looks up its functions, ending
 * the program with a message naming whatever is missing. Both platform branches supply the same
 * four helpers, so handle() and function() are written once; function() goes through handle(),
 * whose call_once opens the file a single time across threads.
 */
#include "ondemand/OnDemandLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
const char *platformFile(const char *, const char *windowsFile) {
    return windowsFile;
}
void *openFile(const char *file) {
    return reinterpret_cast<void *>(LoadLibraryA(file));
}
std::string loadError() {
    return "error " + std::to_string(GetLastError());
}
void *findFunction(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
const char *platformFile(const char *linuxFile, const char *) {
    return linuxFile;
}
void *openFile(const char *file) {
    // RTLD_NOW resolves every symbol at open, so unresolved symbols fail here rather than at a
    // later call; RTLD_LOCAL keeps the library's symbols from serving other libraries.
    return dlopen(file, RTLD_NOW | RTLD_LOCAL);
}
std::string loadError() {
    return dlerror();
}
void *findFunction(void *library, const char *name) {
    return dlsym(library, name);
}
#endif

} // namespace

void *OnDemandLibrary::handle() {
    // Threads arriving while another opens the file wait for it, so handle_ is set before anyone
    // reads it.
    std::call_once(opened_, [this] {
        const char *file = platformFile(linuxFile_, windowsFile_);
        handle_ = openFile(file);
        if (!handle_) {
            std::fprintf(stderr, "%s (%s) cannot be loaded: %s\n", role_, file, loadError().c_str());
            std::abort();
        }
    });
    return handle_;
}

void *OnDemandLibrary::function(const char *name) {
    void *found = findFunction(handle(), name);
    if (!found) {
        std::fprintf(stderr, "%s (%s) lacks %s\n", role_, platformFile(linuxFile_, windowsFile_), name);
        std::abort();
    }
    return found;
}
