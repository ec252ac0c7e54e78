#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "wire/object.h"

namespace cli {

// `velmora run --short`: the answer of a common look-up tool in a few lines,
// as `dig +short` prints one: dns-lookup ("A  192.0.2.1", one line per
// record, types in a fixed order), mx-lookup ("10 mx1.example.com
// 192.0.2.1"), txt-lookup (each record's strings quoted), reverse-dns (the
// names), caa-lookup ("0 issue "ca.example"") and tcp-connect
// ("host:port address open 3ms"). A look-up that failed or found nothing
// says so on a line starting with ";". Every service text is made printable;
// each line ends with a line feed. Nothing for another tool or a reply not
// of the tool's shape. Any thread.
std::optional<std::string> ShortView(std::string_view toolID, const wire::Object& reply);

}  // namespace cli
