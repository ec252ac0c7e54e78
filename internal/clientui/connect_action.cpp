#include "clientui/connect_action.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "client/client.h"
#include "clientui/background.h"
#include "clientui/current_client.h"
#include "clientui/directory.h"
#include "clientui/shell.h"
#include "clientui/text.h"
#include "clientui/widgets/password_entry.h"
#include "clientui/widgets/status_line.h"
#include "context/context.h"
#include "wire/error.h"

namespace clientui {

namespace {

// Test seams; interface thread only.
std::chrono::milliseconds connectLimit = kConnectLimit;
std::function<void(const std::string&)> buildHook;

// What a connect task hands to its completion step: the error of New, when
// no client could be built, or the outcome of the catalog load.
struct BuildFailed {
  wire::Error error;
};
using ConnectOutcome = std::variant<BuildFailed, wire::Expected<client::Catalog>>;

QString connectedText(const client::Catalog& catalog) {
  // Concatenation, not QString::arg: a service text holding "%1" must appear unchanged.
  const client::Health& h = catalog.health;
  return QStringLiteral("Connected to ") % toQ(h.Service) % QStringLiteral(" (") % toQ(h.Version) %
         QStringLiteral(", DB: ") % toQ(h.Database) % QStringLiteral("). Loaded ") %
         QString::number(catalog.tools.size()) % QStringLiteral(" diagnostic tools.");
}

// What the Connect action hands to one connect task: values only.
struct ConnectJob {
  CurrentClient slot;
  std::uint64_t attempt;
  std::string endpoint;
  std::string token;
  std::chrono::milliseconds limit;
  std::function<void(const std::string&)> afterBuild;
};

// The connect task. It touches no widget and no other state than the
// current-client slot.
ConnectOutcome connectTask(const ConnectJob& job) {
  wire::Expected<client::ClientHandle> built = client::New(job.endpoint, job.token);
  if (job.afterBuild) job.afterBuild(job.endpoint);
  // Tasks finish building in any order: the slot keeps what the latest
  // attempt that got this far wrote, so it holds the client of the endpoint
  // the status line will name.
  if (!built) {
    job.slot.setFromAttempt(job.attempt, nullptr);
    return BuildFailed{built.error()};
  }
  job.slot.setFromAttempt(job.attempt, *built);

  auto [ctx, cancel] = context::WithTimeout(context::Context::Background(), job.limit);
  wire::Expected<client::Catalog> loaded = (*built)->LoadCatalog(ctx);
  cancel();
  return loaded;
}

void completeConnect(Shell& shell, std::uint64_t attempt, const ConnectOutcome& outcome) {
  // A later attempt owns the status line and the catalog: an earlier one
  // that ends after it would pair its texts with the other endpoint's client.
  if (attempt != shell.connectAttempts) return;
  if (const auto* failed = std::get_if<BuildFailed>(&outcome)) {
    shell.connectionStatus->setStatus(QStringLiteral("Connection error: ") %
                                      toQ(failed->error.message));
    return;
  }
  const auto& loaded = std::get<wire::Expected<client::Catalog>>(outcome);
  if (!loaded) {
    shell.connectionStatus->setStatus(QStringLiteral("Failed to load catalog: ") %
                                      toQ(loaded.error().message));
    return;
  }
  shell.loadedCatalog = loaded->tools;
  shell.connectionStatus->setStatus(connectedText(*loaded));
  filterDirectory(shell, shell.toolSearch->text());
}

}  // namespace

void connectAction(Shell& shell) {
  shell.connectionStatus->setStatus(QStringLiteral("Connecting to API..."));
  const std::uint64_t attempt = ++shell.connectAttempts;
  // The shell's widgets live as long as its main window, the receiver.
  Shell* s = &shell;
  ConnectJob job{shell.currentClient,
                 attempt,
                 fromQ(shell.endpointEntry->text()),
                 fromQ(shell.tokenEntry->text()),
                 connectLimit,
                 buildHook};
  runThenDeliver(
      shell.window, [job = std::move(job)] { return connectTask(job); },
      [s, attempt](const ConnectOutcome& outcome) { completeConnect(*s, attempt, outcome); });
}

void setConnectLimitForTesting(std::chrono::milliseconds limit) { connectLimit = limit; }

void setConnectBuildHookForTesting(std::function<void(const std::string&)> hook) {
  buildHook = std::move(hook);
}

}  // namespace clientui
