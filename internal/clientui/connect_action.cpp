#include "clientui/connect_action.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <utility>

#include "clientui/directory.h"
#include "clientui/shell.h"
#include "clientui/text.h"
#include "clientui/ui_thread.h"
#include "clientui/widgets/password_entry.h"
#include "context/context.h"

namespace clientui {

namespace {

std::chrono::milliseconds connectLimit = kConnectLimit;  // interface thread only

QString connectedText(const client::Catalog& catalog) {
  // Concatenation, not QString::arg: a service text holding "%1" must appear unchanged.
  const client::Health& h = catalog.health;
  return QStringLiteral("Connected to ") % toQ(h.Service) % QStringLiteral(" (") % toQ(h.Version) %
         QStringLiteral(", DB: ") % toQ(h.Database) % QStringLiteral("). Loaded ") %
         QString::number(catalog.tools.size()) % QStringLiteral(" diagnostic tools.");
}

// The connect task. It touches no widget: `shell` is used for the guarded
// current-client slot only, and every widget change is posted.
void connectTask(Shell& shell, const std::string& endpoint, const std::string& token,
                 std::chrono::milliseconds limit) {
  wire::Expected<client::ClientHandle> built = client::New(endpoint, token);
  if (!built) {
    shell.currentClient.set(nullptr);
    Post([&shell,
          text = QString(QStringLiteral("Connection error: ") % toQ(built.error().message))] {
      shell.connectionStatus->setText(text);
    });
    return;
  }
  shell.currentClient.set(*built);

  auto [ctx, cancel] = context::WithTimeout(context::Context::Background(), limit);
  wire::Expected<client::Catalog> outcome = (*built)->LoadCatalog(ctx);
  Post([&shell, outcome = std::move(outcome)] { completeConnect(shell, outcome); });
  cancel();
}

}  // namespace

void connectAction(Shell& shell) {
  shell.connectionStatus->setText(QStringLiteral("Connecting to API..."));
  StartTask([&shell, endpoint = fromQ(shell.endpointEntry->text()),
             token = fromQ(shell.tokenEntry->text()),
             limit = connectLimit] { connectTask(shell, endpoint, token, limit); });
}

void completeConnect(Shell& shell, const wire::Expected<client::Catalog>& outcome) {
  if (!outcome) {
    shell.connectionStatus->setText(QStringLiteral("Failed to load catalog: ") %
                                    toQ(outcome.error().message));
    return;
  }
  shell.loadedCatalog = outcome->tools;
  shell.connectionStatus->setText(connectedText(*outcome));
  filterDirectory(shell, shell.toolSearch->text());
}

void setConnectLimitForTesting(std::chrono::milliseconds limit) { connectLimit = limit; }

}  // namespace clientui
