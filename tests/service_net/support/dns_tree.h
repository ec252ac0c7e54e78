#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dns_responder.h"
#include "service/net/env.h"

namespace testnet {

// A tree of DNS servers on loopback that share one port, as real name
// servers share port 53: the root (127.0.0.30), the "test." zone
// (127.0.0.20), the primary of the fixture zones (127.0.0.1, also the
// resolver the tools ask) and a second server of dual.test and split.test
// (127.0.1.1). A root hints file naming the root server is written for it.
class DnsTree {
 public:
  // `extraPrimary`: records the primary serves beside the fixture zones.
  explicit DnsTree(const std::vector<std::string>& extraPrimary = {});
  ~DnsTree();
  DnsTree(const DnsTree&) = delete;
  DnsTree& operator=(const DnsTree&) = delete;

  std::uint16_t port() const { return primary_->port(); }
  // "127.0.0.1:PORT": the resolver, for --dns-server.
  std::string server() const { return primary_->server(); }
  const std::string& rootHints() const { return hints_; }
  DnsResponder& primary() { return *primary_; }
  DnsResponder& secondary() { return *secondary_; }
  DnsResponder& tld() { return *tld_; }

  // A LocalEnv on the primary whose name servers are asked on the tree's
  // port, whose trace starts at the tree's root and whose AS zone is
  // "asn.test".
  service::net::Env Env() const;

 private:
  std::unique_ptr<DnsResponder> primary_, secondary_, tld_, root_;
  std::string hints_;
};

}  // namespace testnet
