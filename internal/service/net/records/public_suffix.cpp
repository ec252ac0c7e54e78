#include "service/net/records/public_suffix.h"

#include <libpsl.h>

#include <map>
#include <memory>
#include <mutex>

namespace service::net::records {
namespace {

struct PslFree {
  void operator()(psl_ctx_t* p) const { psl_free(p); }
};
using PslPtr = std::unique_ptr<psl_ctx_t, PslFree>;

// The lists read so far, by path; a loaded list is only read from, which
// libpsl allows from any number of threads.
const psl_ctx_t* loaded(const std::string& path) {
  static std::mutex mu;
  static std::map<std::string, PslPtr> lists;
  std::lock_guard lock(mu);
  auto it = lists.find(path);
  if (it == lists.end()) {
    PslPtr list(psl_load_file(path.c_str()));
    if (!list) return nullptr;  // not kept: the file may appear later
    it = lists.emplace(path, std::move(list)).first;
  }
  return it->second.get();
}

}  // namespace

wire::Expected<std::string> OrganizationalDomain(std::string_view domain,
                                                 const std::string& listPath) {
  const psl_ctx_t* psl = loaded(listPath);
  if (!psl) return wire::Fail("the Public Suffix List " + listPath + " cannot be read");
  const std::string name(domain);
  const char* registrable = psl_registrable_domain(psl, name.c_str());
  return registrable ? std::string(registrable) : std::string();
}

}  // namespace service::net::records
