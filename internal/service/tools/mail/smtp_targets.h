#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/net/env.h"
#include "service/tools/mail/smtp_client.h"
#include "service/tools/net_names.h"
#include "wire/error.h"

namespace service::tools {

// The mail hosts an SMTP tool talks to, and how each conversation went.
struct SmtpRun {
  std::string domain;           // the domain whose MX hosts were taken; empty for host:port
  bool nullMx = false;          // the domain accepts no mail: nothing was contacted
  bool implicitMx = false;      // no MX: the domain itself was the host (RFC 5321 5.1)
  std::uint16_t tlsaPort = 25;  // the port DANE TLSA records are published for
  struct Host {
    std::string name;
    int preference = -1;   // the MX preference; -1 for a host given directly
    std::string error{};   // why no conversation took place (no address, refused)
    bool refused = false;  // by the egress filter
    std::optional<SmtpProbe> probe{};
  };
  std::vector<Host> hosts;
};

// At most this many MX hosts are talked to, in preference order.
inline constexpr std::size_t kMaxSmtpHosts = 3;

// Reads the input of tool `id`: "host:port", "[v6]:port" or an address
// (one host), or a domain (its MX hosts on env.tools.smtpPort, port 25 in
// service), and talks to each host within env.connectTimeout for the whole
// run, each host getting its share of the time that is left. Fails on bad
// input (kInvalidInput), on an MX lookup that got no answer, or when the
// egress filter refused every host (kRefused). Any thread.
wire::Expected<SmtpRun> RunSmtp(std::string_view id, const Env& env, std::string_view input,
                                bool startTls);

// The hosts as reply JSON, each with its conversation and the members of
// `extra` at the same index, when there is one.
wire::Value SmtpHostsJson(const SmtpRun& run, std::vector<wire::Map> extra = {});

}  // namespace service::tools
