// The transfer library is loaded when the program first goes to the network, not when the program
// starts: with the dozens of libraries it brings (TLS, name lookup, compression, ...) it costs the
// dynamic loader about as much as everything else the first window needs. These definitions of
// the library's functions stand in for it at link time; each forwards to the real one, looked up
// once on the first call from whichever thread makes it.

#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

struct CurlFunctions {
    CURLcode (*globalInit)(long);
    CURL *(*easyInit)();
    void (*easyCleanup)(CURL *);
    CURLcode (*easySetopt)(CURL *, CURLoption, ...);
    CURLcode (*easyGetinfo)(CURL *, CURLINFO, ...);
    CURLM *(*multiInit)();
    CURLMcode (*multiCleanup)(CURLM *);
    CURLMcode (*multiAddHandle)(CURLM *, CURL *);
    CURLMcode (*multiRemoveHandle)(CURLM *, CURL *);
    CURLMcode (*multiPerform)(CURLM *, int *);
    CURLMcode (*multiPoll)(CURLM *, curl_waitfd[], unsigned int, int, int *);
    CURLMcode (*multiWakeup)(CURLM *);
    CURLMsg *(*multiInfoRead)(CURLM *, int *);
    CURLMcode (*multiSetopt)(CURLM *, CURLMoption, ...);
    CURLSH *(*shareInit)();
    CURLSHcode (*shareCleanup)(CURLSH *);
    CURLSHcode (*shareSetopt)(CURLSH *, CURLSHoption, ...);
    curl_slist *(*slistAppend)(curl_slist *, const char *);
    void (*slistFreeAll)(curl_slist *);
};

void *openLibrary() {
#ifdef _WIN32
    return reinterpret_cast<void *>(LoadLibraryW(L"libcurl.dll"));
#else
    return dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
#endif
}

void *findFunction(void *library, const char *name) {
#ifdef _WIN32
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

template <typename F> void bind(F &function, void *library, const char *name) {
    void *found = findFunction(library, name);
    if (!found) {
        // A program that cannot reach the network library is broken, not degraded.
        std::fprintf(stderr, "the network library lacks %s\n", name);
        std::abort();
    }
    function = reinterpret_cast<F>(found);
}

const CurlFunctions &curl() {
    static CurlFunctions functions;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        void *library = openLibrary();
        if (!library) {
            std::fprintf(stderr, "the network library (libcurl) cannot be loaded\n");
            std::abort();
        }
        bind(functions.globalInit, library, "curl_global_init");
        bind(functions.easyInit, library, "curl_easy_init");
        bind(functions.easyCleanup, library, "curl_easy_cleanup");
        bind(functions.easySetopt, library, "curl_easy_setopt");
        bind(functions.easyGetinfo, library, "curl_easy_getinfo");
        bind(functions.multiInit, library, "curl_multi_init");
        bind(functions.multiCleanup, library, "curl_multi_cleanup");
        bind(functions.multiAddHandle, library, "curl_multi_add_handle");
        bind(functions.multiRemoveHandle, library, "curl_multi_remove_handle");
        bind(functions.multiPerform, library, "curl_multi_perform");
        bind(functions.multiPoll, library, "curl_multi_poll");
        bind(functions.multiWakeup, library, "curl_multi_wakeup");
        bind(functions.multiInfoRead, library, "curl_multi_info_read");
        bind(functions.multiSetopt, library, "curl_multi_setopt");
        bind(functions.shareInit, library, "curl_share_init");
        bind(functions.shareCleanup, library, "curl_share_cleanup");
        bind(functions.shareSetopt, library, "curl_share_setopt");
        bind(functions.slistAppend, library, "curl_slist_append");
        bind(functions.slistFreeAll, library, "curl_slist_free_all");
    });
    return functions;
}

// The option's number says the type of its one argument.
template <typename Handle, typename Option>
auto forwardOption(auto setopt, Handle *handle, Option option, va_list arguments) {
    const long kind = (static_cast<long>(option) / 10000) * 10000;
    switch (kind) {
    case CURLOPTTYPE_LONG:
        return setopt(handle, option, va_arg(arguments, long));
    case CURLOPTTYPE_FUNCTIONPOINT:
        return setopt(handle, option, va_arg(arguments, void (*)()));
    case CURLOPTTYPE_OFF_T:
        return setopt(handle, option, va_arg(arguments, curl_off_t));
    default: // object, string, list and blob pointers
        return setopt(handle, option, va_arg(arguments, void *));
    }
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) { return curl().globalInit(flags); }
CURL *curl_easy_init() { return curl().easyInit(); }
void curl_easy_cleanup(CURL *handle) { curl().easyCleanup(handle); }

CURLcode curl_easy_setopt(CURL *handle, CURLoption option, ...) {
    va_list arguments;
    va_start(arguments, option);
    const CURLcode result = forwardOption(curl().easySetopt, handle, option, arguments);
    va_end(arguments);
    return result;
}

CURLcode curl_easy_getinfo(CURL *handle, CURLINFO info, ...) {
    va_list arguments;
    va_start(arguments, info);
    // Every piece of information is written through a pointer.
    const CURLcode result = curl().easyGetinfo(handle, info, va_arg(arguments, void *));
    va_end(arguments);
    return result;
}

CURLM *curl_multi_init() { return curl().multiInit(); }
CURLMcode curl_multi_cleanup(CURLM *multi) { return curl().multiCleanup(multi); }
CURLMcode curl_multi_add_handle(CURLM *multi, CURL *handle) { return curl().multiAddHandle(multi, handle); }
CURLMcode curl_multi_remove_handle(CURLM *multi, CURL *handle) { return curl().multiRemoveHandle(multi, handle); }
CURLMcode curl_multi_perform(CURLM *multi, int *running) { return curl().multiPerform(multi, running); }
CURLMcode curl_multi_poll(CURLM *multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int *ready) {
    return curl().multiPoll(multi, extra, count, timeoutMs, ready);
}
CURLMcode curl_multi_wakeup(CURLM *multi) { return curl().multiWakeup(multi); }
CURLMsg *curl_multi_info_read(CURLM *multi, int *left) { return curl().multiInfoRead(multi, left); }

CURLMcode curl_multi_setopt(CURLM *multi, CURLMoption option, ...) {
    va_list arguments;
    va_start(arguments, option);
    const CURLMcode result = forwardOption(curl().multiSetopt, multi, option, arguments);
    va_end(arguments);
    return result;
}

CURLSH *curl_share_init() { return curl().shareInit(); }
CURLSHcode curl_share_cleanup(CURLSH *share) { return curl().shareCleanup(share); }

CURLSHcode curl_share_setopt(CURLSH *share, CURLSHoption option, ...) {
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode result;
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
        result = curl().shareSetopt(share, option, va_arg(arguments, int)); // a curl_lock_data
        break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
        result = curl().shareSetopt(share, option, va_arg(arguments, void (*)()));
        break;
    default:
        result = curl().shareSetopt(share, option, va_arg(arguments, void *));
        break;
    }
    va_end(arguments);
    return result;
}

curl_slist *curl_slist_append(curl_slist *list, const char *text) { return curl().slistAppend(list, text); }
void curl_slist_free_all(curl_slist *list) { curl().slistFreeAll(list); }

} // extern "C"
