#pragma once

#include <string>
#include <string_view>

#include "arguments.h"
#include "client/client.h"
#include "console.h"
#include "context/context.h"
#include "wire/error.h"

namespace cli {

// What every command runs with.
struct Session {
  const Arguments& args;
  client::ClientHandle client;
  context::Context ctx;  // ends at the first Ctrl+C
  Console& console;
};

// The exit status of a failed call: kExitInterrupted when Ctrl+C ended it
// (nothing printed), otherwise kExitService after the error's message, with
// `prefix` in front, as one line on standard error.
int CallFailed(Session& s, const wire::Error& error, std::string_view prefix = {});

// Prints `report` in the chosen format (`first`: no separating blank line
// before it) and returns its verdict; a report that has not completed is also
// named on standard error, with `prefix` in front and `cause` (the error that
// ended following it, if any) after.
int ShowReport(Session& s, const client::ReportDetail& report, bool first,
               std::string_view prefix = {}, std::string_view cause = {});

int RunHealth(Session& s);
int RunTools(Session& s);
int RunToolCommand(Session& s);
int RunAudit(Session& s);
int RunReport(Session& s);
int RunReports(Session& s);
int RunDiff(Session& s);

}  // namespace cli
