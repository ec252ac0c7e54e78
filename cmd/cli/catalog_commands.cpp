// health, tools and run: the catalog and single tools.
#include <string>

#include "exit_status.h"
#include "protocol/parameter_key.h"
#include "protocol/words.h"
#include "session.h"
#include "short_view.h"
#include "table.h"
#include "terminal_text.h"
#include "tool_filter.h"
#include "wire/display.h"
#include "wire/writer.h"

namespace cli {

int RunHealth(Session& s) {
  auto catalog = s.client->LoadCatalog(s.ctx);
  if (!catalog) return CallFailed(s, catalog.error());
  const client::Health& h = catalog->health;
  if (s.args.format == Format::kJson) {
    s.console.Out(wire::WriteRecord(h) + "\n");
    return kExitOk;
  }
  Table table({"SERVICE", "VERSION", "DATABASE", "TOOLS"});
  table.Add({{h.Service}, {h.Version}, {h.Database}, {std::to_string(catalog->tools.size())}});
  s.console.Out(table.Render(s.console.colour()));
  return kExitOk;
}

int RunTools(Session& s) {
  auto catalog = s.client->LoadCatalog(s.ctx);
  if (!catalog) return CallFailed(s, catalog.error());
  const std::string search = s.args.operands.empty() ? std::string() : s.args.operands.front();
  const std::vector<catalog::Tool> tools = FilterTools(catalog->tools, search);
  // Nothing found is a result a script can test, as grep's.
  const int status = tools.empty() ? kExitNothingFound : kExitOk;
  if (s.args.format == Format::kJson) {
    std::string lines;
    for (const catalog::Tool& tool : tools) lines.append(wire::WriteRecord(tool)).append("\n");
    s.console.Out(lines);
    return status;
  }
  if (tools.empty()) {
    s.console.Out("No catalog entries loaded or no matches found.\n");
    return status;
  }
  Table table({"ID", "AVAILABILITY", "CATEGORY", "NAME"});
  for (const catalog::Tool& tool : tools) {
    const bool launchable = protocol::availability::IsLaunchable(tool.Availability);
    table.Add(
        {{tool.ID}, {tool.Availability, launchable ? "32" : "2"}, {tool.Category}, {tool.Name}});
  }
  s.console.Out(table.Render(s.console.colour()));
  return kExitOk;
}

int RunToolCommand(Session& s) {
  const std::string& toolID = s.args.operands.at(0);
  const wire::TextMap input{{std::string(protocol::ParameterKey(toolID)), s.args.operands.at(1)}};
  auto reply = s.args.consent ? s.client->RunToolWithConsent(s.ctx, toolID, input)
                              : s.client->RunTool(s.ctx, toolID, input);
  if (!reply) return CallFailed(s, reply.error());
  if (s.args.format == Format::kJson) {
    s.console.Out(wire::WriteObject(*reply) + "\n");
    return kExitOk;
  }
  if (s.args.shortView) {
    // A tool without a short view prints its whole answer.
    if (const auto shortText = ShortView(toolID, *reply)) {
      s.console.Out(*shortText);
      return kExitOk;
    }
  }
  // As the tool dialog: a reply that cannot be displayed shows as the empty text.
  // Its strings may hold DEL and C1 controls, which JSON leaves raw.
  const auto shown = wire::Display(*reply);
  s.console.Out((shown ? PrintableLines(*shown) : std::string()) + "\n");
  return kExitOk;
}

}  // namespace cli
