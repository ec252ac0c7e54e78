#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <chrono>

#include "client/client.h"
#include "clientui/tool_dialog.h"
#include "directory_test_shell.h"
#include "support/fake_service.h"
#include "support/qt_wait.h"

namespace {

using namespace std::chrono_literals;
using clientui::ToolDialog;
using dirtest::TestShell;
using dirtest::tool;
using testsupport::FakeService;
using testsupport::Reply;

client::ClientHandle connectTo(const FakeService& fake) {
  auto made = client::New(fake.url(), "", client::Options{5'000ms});
  EXPECT_TRUE(made.has_value());
  return made ? *made : nullptr;
}

class DirectoryLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (FakeService* f : {&oldService_, &newService_})
      f->on("POST", "/api/v1/tools/spf/run", Reply::Json(R"({"ok":true})"));
    t_.shell.loadedCatalog = {
        tool("spf", "SPF Check", "Email", "Validate a sender policy", "native", "implemented")};
    t_.window->show();
  }

  // Presses Launch Tool on the only card and returns the dialog it opened.
  ToolDialog* launch() {
    auto cards = t_.cards();
    EXPECT_EQ(cards.size(), 1u);
    if (cards.empty() || !cards[0]->launchButton()) return nullptr;
    const auto before = t_.window->findChildren<ToolDialog*>().size();
    cards[0]->launchButton()->click();
    const auto dialogs = t_.window->findChildren<ToolDialog*>();
    EXPECT_EQ(dialogs.size(), before + 1);
    return dialogs.isEmpty() ? nullptr : dialogs.back();
  }

  FakeService oldService_;
  FakeService newService_;
  TestShell t_;
};

// The card is built under one client; the press must use whatever is current then.
TEST_F(DirectoryLaunch, PressUsesTheClientCurrentAtThePress) {
  client::ClientHandle oldClient = connectTo(oldService_);
  client::ClientHandle newClient = connectTo(newService_);
  t_.shell.currentClient.set(oldClient);
  t_.filter(QString());
  t_.shell.currentClient.set(newClient);  // a later Connect built a new client

  QPointer<ToolDialog> dialog = launch();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->client(), newClient);
  EXPECT_EQ(dialog->tool(), t_.shell.loadedCatalog[0]);
  EXPECT_EQ(dialog->parent(), t_.window.get());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("SPF Check"));

  // The open dialog keeps its client even when the current one changes again.
  t_.shell.currentClient.set(oldClient);
  dialog->inputEntry()->setText(QStringLiteral("example.org"));
  dialog->executeButton()->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return dialog->executeButton()->isEnabled(); }));
  EXPECT_EQ(newService_.requestCount(), 1u);
  EXPECT_EQ(oldService_.requestCount(), 0u);
}

TEST_F(DirectoryLaunch, PressAfterAFailedConnectOpensTheDialogWithoutAClient) {
  t_.shell.currentClient.set(connectTo(oldService_));
  t_.filter(QString());
  t_.shell.currentClient.set(nullptr);  // the endpoint was refused; cards stay

  QPointer<ToolDialog> dialog = launch();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->client(), nullptr);
  dialog->executeButton()->click();
  EXPECT_TRUE(dialog->resultLabel()->text().startsWith(
      QStringLiteral("Execution failed: not connected to the service")));
  EXPECT_EQ(oldService_.requestCount(), 0u);
}

TEST_F(DirectoryLaunch, CardOpensTheToolItWasBuiltWith) {
  t_.filter(QString());
  auto cards = t_.cards();
  ASSERT_EQ(cards.size(), 1u);
  const catalog::Tool built = t_.shell.loadedCatalog[0];
  t_.shell.loadedCatalog[0].Name = "Renamed";
  t_.shell.loadedCatalog[0].ID = "dmarc";
  QPointer<ToolDialog> dialog = launch();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->tool(), built);
}

}  // namespace
