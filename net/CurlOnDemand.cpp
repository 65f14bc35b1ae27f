// The transfer library is loaded when the program first goes to the network, not when the program
// starts: with the two dozen libraries it brings (TLS, name lookup, Kerberos, LDAP, ...) it costs
// the dynamic loader about a fifth of the time to the first window's first paint. The definitions
// below stand in for the library's functions at link time; each forwards to the real one, looked up
// once on the first call from whichever thread makes it (ondemand/OnDemandLibrary.h).
//
// LYM_CURL_FUNCTIONS is the one list of the library's functions that net calls. A stand-in is made of
// each entry and of nothing else, and the build checks after every build of net that its objects
// call no function of the library outside the list (CheckCurlStandIns.cmake): a new call fails the
// build at once instead of failing to link in one program and binding to the real library in
// another.

#include "ondemand/OnDemandLibrary.h"

#include <curl/curl.h>

#include <cstdarg>

namespace {

constinit OnDemandLibrary curlLibrary{"the network library", "libcurl.so.4", "libcurl.dll"};

// How the variadic functions pass their one argument on. The library reads an option's argument by
// the kind its number falls into (the kinds are multiples of 10000, as its own setopt reads them);
// the stand-in reads it the same way, so that it hands on what the caller passed, bit for bit.
static_assert(
    CURLOPTTYPE_LONG == 0 && CURLOPTTYPE_OBJECTPOINT == 10000 && CURLOPTTYPE_FUNCTIONPOINT == 20000 &&
        CURLOPTTYPE_OFF_T == 30000 && CURLOPTTYPE_BLOB == 40000,
    "the transfer library numbers its options' kinds differently: the forwarding below must follow");

template <typename Handle, typename Option>
auto forwardOption(auto real, Handle *handle, Option option, va_list arguments) {
    switch ((static_cast<long>(option) / 10000) * 10000) {
    case CURLOPTTYPE_LONG:
        return real(handle, option, va_arg(arguments, long));
    case CURLOPTTYPE_FUNCTIONPOINT:
        return real(handle, option, va_arg(arguments, void (*)()));
    case CURLOPTTYPE_OFF_T:
        return real(handle, option, va_arg(arguments, curl_off_t));
    default: // object, string, list, callback data and blob pointers
        return real(handle, option, va_arg(arguments, void *));
    }
}

// Every piece of information is written through a pointer.
auto forwardPointer(auto real, CURL *handle, CURLINFO info, va_list arguments) {
    return real(handle, info, va_arg(arguments, void *));
}

// The share's options take a lock kind (an int), a function, or a pointer.
auto forwardShareOption(auto real, CURLSH *share, CURLSHoption option, va_list arguments) {
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
        return real(share, option, va_arg(arguments, int));
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
        return real(share, option, va_arg(arguments, void (*)()));
    default:
        return real(share, option, va_arg(arguments, void *));
    }
}

} // namespace

// PLAIN(result, name, parameters, arguments): a function of fixed parameters.
// VARIADIC(result, name, handle type, option type, forwarder): a function of one handle, one
// option and one more argument of the option's type, handed on by the forwarder.
// A parameter list that differs from the library's header does not compile (one C function cannot
// be declared twice with different parameters).
#define LYM_CURL_FUNCTIONS(PLAIN, VARIADIC)                                                                  \
    PLAIN(CURLcode, curl_global_init, (long flags), (flags))                                                 \
    PLAIN(CURL *, curl_easy_init, (), ())                                                                    \
    PLAIN(void, curl_easy_cleanup, (CURL * handle), (handle))                                                \
    VARIADIC(CURLcode, curl_easy_setopt, CURL, CURLoption, forwardOption)                                    \
    VARIADIC(CURLcode, curl_easy_getinfo, CURL, CURLINFO, forwardPointer)                                    \
    PLAIN(const char *, curl_easy_strerror, (CURLcode code), (code))                                         \
    PLAIN(CURLM *, curl_multi_init, (), ())                                                                  \
    PLAIN(CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi))                                           \
    VARIADIC(CURLMcode, curl_multi_setopt, CURLM, CURLMoption, forwardOption)                                \
    PLAIN(CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL * handle), (multi, handle))                 \
    PLAIN(CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL * handle), (multi, handle))              \
    PLAIN(CURLMcode, curl_multi_perform, (CURLM * multi, int *running), (multi, running))                    \
    PLAIN(CURLMcode, curl_multi_poll,                                                                        \
          (CURLM * multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int *ready),               \
          (multi, extra, count, timeoutMs, ready))                                                           \
    PLAIN(CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi))                                            \
    PLAIN(CURLMsg *, curl_multi_info_read, (CURLM * multi, int *left), (multi, left))                        \
    PLAIN(CURLSH *, curl_share_init, (), ())                                                                 \
    PLAIN(CURLSHcode, curl_share_cleanup, (CURLSH * share), (share))                                         \
    VARIADIC(CURLSHcode, curl_share_setopt, CURLSH, CURLSHoption, forwardShareOption)                        \
    PLAIN(curl_slist *, curl_slist_append, (curl_slist * list, const char *text), (list, text))              \
    PLAIN(void, curl_slist_free_all, (curl_slist * list), (list))

#define LYM_CURL_PLAIN(result, name, parameters, arguments)                                                  \
    LYM_ON_DEMAND(curlLibrary, result, name, parameters, arguments)

// The variadic functions keep the library's own declarations, whose last named parameter is an
// enumeration. clang warns that va_start after a parameter of a promoted type is undefined in
// C++; the compilers' va_start does not look at that type, and the declarations cannot change.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif
#define LYM_CURL_VARIADIC(result, name, Handle, Option, forward)                                             \
    extern "C" LYM_ON_DEMAND_HIDDEN result name(Handle *handle, Option option, ...) {                        \
        LYM_ON_DEMAND_REAL(curlLibrary, name);                                                               \
        va_list arguments;                                                                                   \
        va_start(arguments, option);                                                                         \
        const result answer = forward(real, handle, option, arguments);                                      \
        va_end(arguments);                                                                                   \
        return answer;                                                                                       \
    }

LYM_CURL_FUNCTIONS(LYM_CURL_PLAIN, LYM_CURL_VARIADIC)
