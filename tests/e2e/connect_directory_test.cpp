// Connect at launch and the tool directory, against the real service.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "clientui/text.h"
#include "clientui/tool_card.h"
#include "clientui/widgets/password_entry.h"
#include "context/context.h"
#include "desktop_fixture.h"
#include "protocol/words.h"

namespace e2e {
namespace {

using clientui::ToolCard;
using clientui::toQ;

QString connectedText(const client::Catalog& c) {
  return QStringLiteral("Connected to ") + toQ(c.health.Service) + QStringLiteral(" (") +
         toQ(c.health.Version) + QStringLiteral(", DB: ") + toQ(c.health.Database) +
         QStringLiteral("). Loaded ") + QString::number(c.tools.size()) +
         QStringLiteral(" diagnostic tools.");
}

std::vector<std::string> cardIDs(const QWidget* box) {
  std::vector<std::string> ids;
  for (const ToolCard* card : layoutChildren<ToolCard>(box)) ids.push_back(card->tool().ID);
  return ids;
}

// Replaces the text of `entry` by typing, as an operator does.
void retype(QLineEdit* entry, const QString& text) {
  entry->selectAll();
  QTest::keyClick(entry, Qt::Key_Backspace);
  QTest::keyClicks(entry, text);
}

using ConnectE2E = DesktopE2E;

TEST_F(ConnectE2E, LaunchConnectsWithTheEnvironmentAndListsTheWholeCatalog) {
  EXPECT_EQ(shell_->endpointEntry->text(), toQ(service_->url()));
  EXPECT_EQ(shell_->tokenEntry->text(), QString::fromLatin1(kToken));

  const QString status = waitForConnection();
  const client::Catalog truth = referenceCatalog();
  ASSERT_FALSE(truth.tools.empty());
  EXPECT_EQ(status, connectedText(truth));

  // The directory shows the catalog as the service sent it, in its order,
  // with a Launch Tool button exactly on the launchable tools.
  ASSERT_NO_FATAL_FAILURE(openTab(QStringLiteral("Tool Directory")));
  const std::vector<ToolCard*> cards = layoutChildren<ToolCard>(shell_->toolListBox);
  ASSERT_EQ(cards.size(), truth.tools.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const catalog::Tool& tool = truth.tools[i];
    EXPECT_EQ(cards[i]->tool().ID, tool.ID) << "card " << i;
    EXPECT_EQ(cards[i]->title(), toQ(tool.Name));
    EXPECT_EQ(cards[i]->launchButton() != nullptr,
              protocol::availability::IsLaunchable(tool.Availability))
        << tool.ID << " is " << tool.Availability;
  }
}

// The token entry reaches the service: a wrong one is refused by the service
// and leaves the directory as it was; the right one connects again.
TEST_F(ConnectE2E, ConnectButtonUsesTheTokenEntry) {
  ASSERT_TRUE(waitForConnection().startsWith(QStringLiteral("Connected to ")));
  const std::size_t listed = layoutChildren<ToolCard>(shell_->toolListBox).size();
  ASSERT_GT(listed, 0u);

  auto wrong = client::New(service_->url(), "not-the-token");
  ASSERT_TRUE(wrong.has_value());
  const auto refused = (*wrong)->LoadCatalog(context::Context::Background());
  ASSERT_FALSE(refused.has_value()) << "the service accepted a wrong token";

  ASSERT_NO_FATAL_FAILURE(openTab(QStringLiteral("Settings")));
  retype(shell_->tokenEntry->lineEdit(), QStringLiteral("not-the-token"));
  ASSERT_NO_FATAL_FAILURE(press(shell_->connectButton));
  EXPECT_EQ(waitForConnection(),
            QStringLiteral("Failed to load catalog: ") + toQ(refused.error().message));
  EXPECT_EQ(layoutChildren<ToolCard>(shell_->toolListBox).size(), listed);

  retype(shell_->tokenEntry->lineEdit(), QString::fromLatin1(kToken));
  ASSERT_NO_FATAL_FAILURE(press(shell_->connectButton));
  EXPECT_EQ(waitForConnection(), connectedText(referenceCatalog()));
}

TEST_F(ConnectE2E, SearchFieldFiltersTheServiceCatalog) {
  ASSERT_TRUE(waitForConnection().startsWith(QStringLiteral("Connected to ")));
  const client::Catalog truth = referenceCatalog();
  ASSERT_NO_FATAL_FAILURE(openTab(QStringLiteral("Tool Directory")));

  struct Case {
    const char* typed;
    const char* mustList;  // a tool ID the result must hold, or null for no match at all
  };
  const Case cases[] = {
      {"cidr", "cidr"},
      {"  CIDR ", "cidr"},          // trimmed and compared without case
      {"utilities", "decimal-ip"},  // a category
      {"zz-no-such-tool-zz", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    retype(shell_->toolSearch, QString::fromUtf8(c.typed));

    const QString query = QString::fromUtf8(c.typed).trimmed().toLower();
    std::vector<std::string> expected;
    for (const catalog::Tool& t : truth.tools) {
      const QString key = (toQ(t.Name) + u' ' + toQ(t.Category) + u' ' + toQ(t.Purpose)).toLower();
      if (key.contains(query)) expected.push_back(t.ID);
    }
    const std::vector<std::string> shown = cardIDs(shell_->toolListBox);
    EXPECT_EQ(shown, expected);

    if (c.mustList) {
      EXPECT_LT(shown.size(), truth.tools.size()) << "the query filtered nothing";
      EXPECT_NE(std::find(shown.begin(), shown.end(), c.mustList), shown.end());
    } else {
      const auto labels = layoutChildren<QLabel>(shell_->toolListBox);
      ASSERT_EQ(labels.size(), 1u);
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(labels[0]->text(),
                QStringLiteral("No catalog entries loaded or no matches found."));
    }
  }

  retype(shell_->toolSearch, QString());
  EXPECT_EQ(cardIDs(shell_->toolListBox).size(), truth.tools.size());
}

}  // namespace
}  // namespace e2e
