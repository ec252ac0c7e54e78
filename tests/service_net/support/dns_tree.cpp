#include "dns_tree.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "test_env.h"
#include "tool_zones.h"

namespace testnet {

DnsTree::DnsTree(const std::vector<std::string>& extraPrimary) {
  std::vector<std::string> primary = PrimaryZones();
  primary.insert(primary.end(), extraPrimary.begin(), extraPrimary.end());
  // The primary takes a free port; the others must get the same port on
  // their addresses, which another test may hold: then start again.
  for (int attempt = 0; attempt < 20 && !root_; ++attempt) {
    primary_ = std::make_unique<DnsResponder>(primary);
    try {
      secondary_ = std::make_unique<DnsResponder>(SecondaryZones(), "127.0.1.1", port());
      tld_ = std::make_unique<DnsResponder>(TldZone(), "127.0.0.20", port());
      root_ = std::make_unique<DnsResponder>(RootZone(), "127.0.0.30", port());
    } catch (const std::runtime_error&) {
      secondary_.reset();
      tld_.reset();
      root_.reset();
    }
  }
  if (!root_) throw std::runtime_error("DnsTree: no port free on every address");
  tld_->ServeAsParent();
  root_->ServeAsParent();
  char path[] = "/tmp/velmora-root-hints-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("DnsTree: cannot write the root hints");
  const std::string text = ". 3600000 NS a.root.test.\na.root.test. 3600000 A 127.0.0.30\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  hints_ = path;
  if (!written) throw std::runtime_error("DnsTree: cannot write the root hints");
}

DnsTree::~DnsTree() { std::remove(hints_.c_str()); }

service::net::Env DnsTree::Env() const {
  service::net::Env env = LocalEnv(server());
  env.tools.rootHints = hints_;
  env.tools.asnZone = "asn.test";  // no AS is known unless a test adds origin records
  return env;
}

}  // namespace testnet
