#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/tools/net_names.h"

namespace service::tools {

// A DKIM key record (RFC 6376 3.6.1, RFC 8301, RFC 8463), read and judged.
struct DkimKey {
  std::string version;                // "DKIM1", or empty when the record has no v= tag
  std::string keyType = "rsa";        // k=
  int bits = 0;                       // the public key's size; 0 when it could not be read
  std::vector<std::string> hashes;    // h=; empty: any
  std::vector<std::string> services;  // s=; empty: any ("*")
  std::vector<std::string> flags;     // t=
  bool testing = false;               // t=y: verifiers treat failures as unsigned
  bool strictSubdomains = false;      // t=s: the i= domain must be the d= domain exactly
  bool revoked = false;               // p= is empty
  std::string notes;                  // n=
  std::vector<std::string> errors;    // the key cannot be used
  std::vector<std::string> warnings;  // it can, but should change
};

// Reads the text of a key record. Pure computation; any thread.
DkimKey ParseDkimKey(std::string_view record);

}  // namespace service::tools
