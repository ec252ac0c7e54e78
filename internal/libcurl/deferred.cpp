// The libcurl calls of the desktop program, bound to libcurl by the first of
// them: linked in place of the library, they spare the program's start
// loading libcurl and the two dozen libraries it brings along (TLS, Kerberos,
// LDAP, SSH, IDN), which the window does not need before it is shown. The
// first connect, on a background task, loads it. Linux only.
#define CURL_DISABLE_TYPECHECK  // curl_easy_setopt is defined here, not a macro
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

// The names are libcurl's own.
// NOLINTBEGIN(readability-identifier-naming)

namespace {

// clang-format off
#define VELMORA_CURL_CALLS(X) \
  X(curl_global_init) \
  X(curl_easy_init) \
  X(curl_easy_cleanup) \
  X(curl_easy_setopt) \
  X(curl_easy_strerror) \
  X(curl_free) \
  X(curl_multi_init) \
  X(curl_multi_cleanup) \
  X(curl_multi_add_handle) \
  X(curl_multi_remove_handle) \
  X(curl_multi_perform) \
  X(curl_multi_poll) \
  X(curl_multi_wakeup) \
  X(curl_multi_info_read) \
  X(curl_multi_strerror) \
  X(curl_slist_append) \
  X(curl_slist_free_all) \
  X(curl_url) \
  X(curl_url_cleanup) \
  X(curl_url_get) \
  X(curl_url_set)
// clang-format on

struct Calls {
#define VELMORA_CURL_FIELD(name) decltype(&::name) name = nullptr;
  VELMORA_CURL_CALLS(VELMORA_CURL_FIELD)
#undef VELMORA_CURL_FIELD
};

// Loaded once, by whichever thread calls first; all null when libcurl is
// missing, and every call then fails as libcurl fails to start.
const Calls& calls() {
  static const Calls loaded = [] {
    Calls c;
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return c;
#define VELMORA_CURL_LOAD(name) c.name = reinterpret_cast<decltype(c.name)>(dlsym(library, #name));
    VELMORA_CURL_CALLS(VELMORA_CURL_LOAD)
#undef VELMORA_CURL_LOAD
    return c;
  }();
  return loaded;
}

constexpr const char* kMissing = "libcurl could not be loaded";

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  const auto f = calls().curl_global_init;
  return f ? f(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  const auto f = calls().curl_easy_init;
  return f ? f() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
  if (const auto f = calls().curl_easy_cleanup) f(handle);
}

// The value's type follows from the option's number, as libcurl reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  const auto f = calls().curl_easy_setopt;
  if (!f) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    code = f(handle, option, va_arg(args, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    code = f(handle, option, va_arg(args, curl_off_t));
  } else {
    // Objects, strings, lists and callbacks: all passed as pointers.
    code = f(handle, option, va_arg(args, void*));
  }
  va_end(args);
  return code;
}

const char* curl_easy_strerror(CURLcode code) {
  const auto f = calls().curl_easy_strerror;
  return f ? f(code) : kMissing;
}

void curl_free(void* p) {
  if (const auto f = calls().curl_free) f(p);
}

CURLM* curl_multi_init() {
  const auto f = calls().curl_multi_init;
  return f ? f() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  const auto f = calls().curl_multi_cleanup;
  return f ? f(multi) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
  const auto f = calls().curl_multi_add_handle;
  return f ? f(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
  const auto f = calls().curl_multi_remove_handle;
  return f ? f(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  const auto f = calls().curl_multi_perform;
  return f ? f(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs,
                          int* ready) {
  const auto f = calls().curl_multi_poll;
  return f ? f(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
  const auto f = calls().curl_multi_wakeup;
  return f ? f(multi) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  const auto f = calls().curl_multi_info_read;
  return f ? f(multi, left) : nullptr;
}

const char* curl_multi_strerror(CURLMcode code) {
  const auto f = calls().curl_multi_strerror;
  return f ? f(code) : kMissing;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  const auto f = calls().curl_slist_append;
  return f ? f(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  if (const auto f = calls().curl_slist_free_all) f(list);
}

CURLU* curl_url() {
  const auto f = calls().curl_url;
  return f ? f() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
  if (const auto f = calls().curl_url_cleanup) f(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** out, unsigned int flags) {
  const auto f = calls().curl_url_get;
  return f ? f(url, part, out, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  const auto f = calls().curl_url_set;
  return f ? f(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"

// NOLINTEND(readability-identifier-naming)
