#pragma once

#include <span>
#include <string_view>

#include "service/net/env.h"
#include "service/tools/local/local_tool.h"
#include "wire/error.h"
#include "wire/object.h"

namespace service::tools {

// Runs a network tool on its one input text and returns the reply's
// members, or an error whose message starts with the tool's ID ("spf: ...").
// It asks the network through `env` and blocks on it.
using ToolFn = wire::Expected<wire::Map> (*)(const net::Env& env, std::string_view input);

// A tool the service runs: its ID, the request member that carries its input
// (the tool's protocol::ParameterKey, the one the desktop sends), and its
// function: `local` for a utility computed from the input alone (it never
// blocks), else `run`.
struct Tool {
  std::string_view id;
  std::string_view key;
  LocalToolFn local = nullptr;
  ToolFn run = nullptr;
};

// Every tool the service runs, each family's in turn, and the one with
// exactly this ID (nullptr if none). Any thread.
std::span<const Tool> All();
const Tool* Find(std::string_view id);

}  // namespace service::tools
