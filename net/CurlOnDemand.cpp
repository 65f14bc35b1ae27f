// The transfer library is loaded when the program first goes to the network, not when the program
// starts: with the dozens of libraries it brings (TLS, name lookup, compression, ...) it costs the
// dynamic loader about as much as everything else the first window needs. These definitions of
// the library's functions stand in for it at link time; each forwards to the real one, looked up
// once on the first call from whichever thread makes it (ondemand/OnDemandLibrary.h).

#include "ondemand/OnDemandLibrary.h"

#include <curl/curl.h>

#include <cstdarg>

namespace {

constinit OnDemandLibrary curlLibrary{"the network library", "libcurl.so.4", "libcurl.dll"};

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

// The variadic functions keep the library's own declarations, whose last named parameter is an
// enumeration. clang warns that va_start after a parameter of a promoted type is undefined in
// C++; the compilers' va_start does not look at that type, and the declarations cannot change.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

LYM_ON_DEMAND(curlLibrary, CURLcode, curl_global_init, (long flags), (flags))
LYM_ON_DEMAND(curlLibrary, CURL *, curl_easy_init, (), ())
LYM_ON_DEMAND(curlLibrary, void, curl_easy_cleanup, (CURL *handle), (handle))
LYM_ON_DEMAND(curlLibrary, const char *, curl_easy_strerror, (CURLcode code), (code))

extern "C" LYM_ON_DEMAND_HIDDEN CURLcode curl_easy_setopt(CURL *handle, CURLoption option, ...) {
    LYM_ON_DEMAND_REAL(curlLibrary, curl_easy_setopt);
    va_list arguments;
    va_start(arguments, option);
    const CURLcode result = forwardOption(real, handle, option, arguments);
    va_end(arguments);
    return result;
}

extern "C" LYM_ON_DEMAND_HIDDEN CURLcode curl_easy_getinfo(CURL *handle, CURLINFO info, ...) {
    LYM_ON_DEMAND_REAL(curlLibrary, curl_easy_getinfo);
    va_list arguments;
    va_start(arguments, info);
    // Every piece of information is written through a pointer.
    const CURLcode result = real(handle, info, va_arg(arguments, void *));
    va_end(arguments);
    return result;
}

LYM_ON_DEMAND(curlLibrary, CURLM *, curl_multi_init, (), ())
LYM_ON_DEMAND(curlLibrary, CURLMcode, curl_multi_cleanup, (CURLM *multi), (multi))
LYM_ON_DEMAND(curlLibrary, CURLMcode, curl_multi_add_handle, (CURLM *multi, CURL *handle), (multi, handle))
LYM_ON_DEMAND(curlLibrary, CURLMcode, curl_multi_remove_handle, (CURLM *multi, CURL *handle),
              (multi, handle))
LYM_ON_DEMAND(curlLibrary, CURLMcode, curl_multi_perform, (CURLM *multi, int *running), (multi, running))
LYM_ON_DEMAND(curlLibrary, CURLMcode, curl_multi_poll,
              (CURLM *multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int *ready),
              (multi, extra, count, timeoutMs, ready))
LYM_ON_DEMAND(curlLibrary, CURLMcode, curl_multi_wakeup, (CURLM *multi), (multi))
LYM_ON_DEMAND(curlLibrary, CURLMsg *, curl_multi_info_read, (CURLM *multi, int *left), (multi, left))

extern "C" LYM_ON_DEMAND_HIDDEN CURLMcode curl_multi_setopt(CURLM *multi, CURLMoption option, ...) {
    LYM_ON_DEMAND_REAL(curlLibrary, curl_multi_setopt);
    va_list arguments;
    va_start(arguments, option);
    const CURLMcode result = forwardOption(real, multi, option, arguments);
    va_end(arguments);
    return result;
}

LYM_ON_DEMAND(curlLibrary, CURLSH *, curl_share_init, (), ())
LYM_ON_DEMAND(curlLibrary, CURLSHcode, curl_share_cleanup, (CURLSH *share), (share))

extern "C" LYM_ON_DEMAND_HIDDEN CURLSHcode curl_share_setopt(CURLSH *share, CURLSHoption option, ...) {
    LYM_ON_DEMAND_REAL(curlLibrary, curl_share_setopt);
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode result;
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
        result = real(share, option, va_arg(arguments, int)); // a curl_lock_data
        break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
        result = real(share, option, va_arg(arguments, void (*)()));
        break;
    default:
        result = real(share, option, va_arg(arguments, void *));
        break;
    }
    va_end(arguments);
    return result;
}

LYM_ON_DEMAND(curlLibrary, curl_slist *, curl_slist_append, (curl_slist *list, const char *text),
              (list, text))
LYM_ON_DEMAND(curlLibrary, void, curl_slist_free_all, (curl_slist *list), (list))
