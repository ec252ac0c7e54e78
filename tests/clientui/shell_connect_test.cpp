#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "clientui/connect_action.h"
#include "clientui/tool_card.h"
#include "clientui/widgets/password_entry.h"
#include "gate.h"
#include "post_watcher.h"
#include "shell_fixture.h"

namespace {

using clientui::Shell;
using shelltest::connectTo;
using shelltest::healthJson;
using shelltest::serveCatalog;
using shelltest::status;
using shelltest::toolJson;
using testsupport::FakeService;
using testsupport::Reply;

const QString kInvalid =
    QStringLiteral("Connection error: enter a valid API URL beginning with http:// or https://");

// What the tool list box shows: the card titles in order, or the one label's text.
std::vector<QString> listed(const Shell& shell) {
  std::vector<QString> out;
  QLayout* layout = shell.toolListBox->layout();
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* w = layout->itemAt(i)->widget();
    if (auto* card = qobject_cast<clientui::ToolCard*>(w)) {
      out.push_back(card->title());
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      out.push_back(QStringLiteral("label: ") + label->text());
    }
  }
  return out;
}

std::vector<std::string> catalogIDs(const Shell& shell) {
  std::vector<std::string> ids;
  for (const auto& tool : shell.loadedCatalog) ids.push_back(tool.ID);
  return ids;
}

class ShellConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    qunsetenv("VELMORA_API_TOKEN");
    qunsetenv("API_TOKEN");
    shell_ = clientui::buildMainWindow();
    shell_->window->show();
  }
  void TearDown() override {
    clientui::setConnectLimitForTesting(clientui::kConnectLimit);
    clientui::setConnectBuildHookForTesting({});
    shell_->window->close();
  }

  Shell* shell_ = nullptr;
};

struct SuccessCase {
  const char* name;
  std::string health;
  std::vector<std::string> tools;
  const char* expected;  // UTF-8
  std::vector<QString> listed;
};

class ShellConnectSuccess : public ShellConnect,
                            public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(ShellConnectSuccess, ShowsConnectedTextAndLoadsCatalog) {
  const SuccessCase& c = GetParam();
  FakeService service;
  serveCatalog(service, c.tools, c.health);
  shell_->tokenEntry->setText(QStringLiteral("s3cret"));

  ASSERT_TRUE(connectTo(*shell_, service.url()));
  EXPECT_EQ(status(*shell_), QString::fromUtf8(c.expected));
  EXPECT_EQ(shell_->connectionStatus->textFormat(), Qt::PlainText);
  EXPECT_EQ(shell_->loadedCatalog.size(), c.tools.size());
  EXPECT_EQ(listed(*shell_), c.listed);
  ASSERT_NE(shell_->currentClient.get(), nullptr);

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) EXPECT_EQ(r.header("Authorization"), "Bearer s3cret");
}

const QString kNoMatch = QStringLiteral("label: No catalog entries loaded or no matches found.");

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ShellConnectSuccess,
    ::testing::Values(
        SuccessCase{"ToolsInServiceOrder",
                    healthJson("diag", "2.4.1", "postgres"),
                    {toolJson("b", "Beta"), toolJson("a", "Alpha"), toolJson("c", "Gamma")},
                    "Connected to diag (2.4.1, DB: postgres). Loaded 3 diagnostic tools.",
                    {QStringLiteral("Beta"), QStringLiteral("Alpha"), QStringLiteral("Gamma")}},
        // Service texts are inserted unchanged: no markup, no mnemonic, no %1 expansion.
        SuccessCase{"ServiceTextsVerbatim",
                    healthJson("<b>x</b> & AT&T", "%1 %2", "a < b & c > d"),
                    {toolJson("t", "<i>tool</i>")},
                    "Connected to <b>x</b> & AT&T (%1 %2, DB: a < b & c > d). Loaded 1 "
                    "diagnostic tools.",
                    {QStringLiteral("<i>tool</i>")}},
        SuccessCase{"ZeroTools",
                    healthJson("diag", "1", "pg"),
                    {},
                    "Connected to diag (1, DB: pg). Loaded 0 diagnostic tools.",
                    {kNoMatch}}),
    [](const auto& info) { return std::string(info.param.name); });

// A later attempt that fails, after a success against `good_` loaded two tools.
struct FailureCase {
  const char* name;
  // Endpoint text to type; nullopt = the URL of a failing service scripted below.
  std::optional<std::string> endpoint;
  std::optional<Reply> health;  // replies of the failing service
  std::optional<Reply> tools;
  QString expectedPrefix;  // or the exact text when exact is set
  bool exact;
  bool clientKept;  // the slot holds the client built for this attempt
};

class ShellConnectFailure : public ShellConnect, public ::testing::WithParamInterface<FailureCase> {
 protected:
  void SetUp() override {
    ShellConnect::SetUp();
    serveCatalog(good_, {toolJson("one", "One"), toolJson("two", "Two")});
    ASSERT_TRUE(connectTo(*shell_, good_.url()));
    ASSERT_TRUE(status(*shell_).startsWith(QStringLiteral("Connected to svc")))
        << status(*shell_).toStdString();
    ASSERT_NE(shell_->currentClient.get(), nullptr);
  }
  FakeService good_;
};

TEST_P(ShellConnectFailure, ReportsAndKeepsCatalog) {
  const FailureCase& c = GetParam();
  const client::ClientHandle before = shell_->currentClient.get();
  std::optional<FakeService> bad;
  std::string url;
  if (c.endpoint) {
    url = *c.endpoint;
  } else {
    bad.emplace();
    if (c.health) bad->on("GET", "/api/v1/health", *c.health);
    if (c.tools) bad->on("GET", "/api/v1/tools", *c.tools);
    url = bad->url();
  }

  ASSERT_TRUE(connectTo(*shell_, url));
  if (c.exact) {
    EXPECT_EQ(status(*shell_), c.expectedPrefix);
  } else {
    EXPECT_TRUE(status(*shell_).startsWith(c.expectedPrefix)) << status(*shell_).toStdString();
    EXPECT_GT(status(*shell_).size(), c.expectedPrefix.size()) << "the inner message is missing";
  }

  const client::ClientHandle now = shell_->currentClient.get();
  if (c.clientKept) {
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, before);
    EXPECT_NE(now->baseURL().find(std::to_string(bad->port())), std::string::npos);
  } else {
    EXPECT_EQ(now, nullptr) << "a failed build empties the slot";
  }
  EXPECT_EQ(catalogIDs(*shell_), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(listed(*shell_), (std::vector<QString>{QStringLiteral("One"), QStringLiteral("Two")}));
}

const QString kHealthFailed = QStringLiteral("Failed to load catalog: health request: ");
const QString kCatalogFailed = QStringLiteral("Failed to load catalog: catalog request: ");

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ShellConnectFailure,
    ::testing::Values(
        FailureCase{"FtpScheme", "ftp://127.0.0.1:21", {}, {}, kInvalid, true, false},
        FailureCase{"OnlySpaces", "   ", {}, {}, kInvalid, true, false},
        FailureCase{"Empty", "", {}, {}, kInvalid, true, false},
        FailureCase{"HealthStatus",
                    {},
                    Reply::Status("HTTP/1.1 500 Internal Server Error"),
                    {},
                    kHealthFailed,
                    false,
                    true},
        FailureCase{
            "HealthUndecodable", {}, Reply::Json("not json"), {}, kHealthFailed, false, true},
        FailureCase{"ToolListStatus",
                    {},
                    Reply::Json(healthJson("s", "1", "d")),
                    Reply::Status("HTTP/1.1 503 Service Unavailable"),
                    kCatalogFailed,
                    false,
                    true},
        FailureCase{"ToolListUndecodable",
                    {},
                    Reply::Json(healthJson("s", "1", "d")),
                    Reply::Json(R"({"tools":{}})"),
                    kCatalogFailed,
                    false,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellConnect, NoServiceListening) {
  ASSERT_TRUE(connectTo(*shell_, testsupport::kNothingListens));
  EXPECT_TRUE(status(*shell_).startsWith(kHealthFailed)) << status(*shell_).toStdString();
  ASSERT_NE(shell_->currentClient.get(), nullptr) << "the client built for the endpoint stays";
  EXPECT_EQ(shell_->toolListBox->layout()->count(), 0) << "the tool list box stays empty";
}

TEST_F(ShellConnect, ConnectingTextUntilTheOutcome) {
  FakeService service;
  service.on("GET", "/api/v1/health", [] {
    Reply r = Reply::Json(healthJson("s", "1", "d"));
    r.headerDelay = std::chrono::milliseconds(300);
    return r;
  }());
  service.on("GET", "/api/v1/tools", Reply::Json(shelltest::toolsJson({})));
  shell_->endpointEntry->setText(QString::fromStdString(service.url()));
  shell_->connectButton->click();
  // Set before the press handler returns; the task has not been heard from yet.
  EXPECT_EQ(status(*shell_), QStringLiteral("Connecting to API..."));
  EXPECT_TRUE(shell_->connectButton->isEnabled());
  EXPECT_TRUE(testsupport::waitUntil([&] { return status(*shell_).startsWith(u"Connected"); }));
}

// A service that never answers fails at the connect limit, far before the
// HTTP layer's own 30-second exchange limit.
TEST_F(ShellConnect, LimitEndsAStalledLoad) {
  clientui::setConnectLimitForTesting(std::chrono::milliseconds(300));
  FakeService stalled;
  Reply silent;
  silent.neverAnswer = true;
  stalled.on("GET", "/api/v1/health", silent);

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(connectTo(*shell_, stalled.url(), 8000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_TRUE(status(*shell_).startsWith(kHealthFailed)) << status(*shell_).toStdString();
}

// The limit covers health and tool list together: each reply alone fits in
// it, both together do not.
TEST_F(ShellConnect, LimitCoversTheWholeLoad) {
  clientui::setConnectLimitForTesting(std::chrono::milliseconds(1000));
  FakeService slow;
  Reply health = Reply::Json(healthJson("s", "1", "d"));
  health.headerDelay = std::chrono::milliseconds(600);
  Reply tools = Reply::Json(shelltest::toolsJson({}));
  tools.headerDelay = std::chrono::milliseconds(600);
  slow.on("GET", "/api/v1/health", health);
  slow.on("GET", "/api/v1/tools", tools);

  ASSERT_TRUE(connectTo(*shell_, slow.url()));
  EXPECT_TRUE(status(*shell_).startsWith(kCatalogFailed)) << status(*shell_).toStdString();
}

// Two attempts overlap and end in the order a row chooses. Only the attempt
// started last may change the status line and the catalog, whichever ends
// last; the current client is the one it built.
struct OverlapCase {
  const char* name;
  bool olderLoads;  // otherwise its health request gets a 500
  bool newerLoads;
  bool olderEndsFirst;
};

void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class ShellConnectOverlap : public ShellConnect,
                            public ::testing::WithParamInterface<OverlapCase> {};

// Answers as a service named `name` with one tool of that name, or with 500.
std::function<Reply(const testsupport::Request&)> catalogOrFailure(bool loads,
                                                                   const std::string& name) {
  return [loads, name](const testsupport::Request& request) {
    if (!loads) return Reply::Status("HTTP/1.1 500 Internal Server Error");
    if (request.target == "/api/v1/health") return Reply::Json(healthJson(name, "1", "pg"));
    return Reply::Json(shelltest::toolsJson({toolJson(name, name)}));
  };
}

TEST_P(ShellConnectOverlap, OnlyTheLatestAttemptChangesTheStatusLineAndTheCatalog) {
  const OverlapCase& c = GetParam();
  FakeService older;
  FakeService newer;
  uitest::Gate olderGate;  // declared after the services: opened before they stop
  uitest::Gate newerGate;
  older.onOther(olderGate.hold(catalogOrFailure(c.olderLoads, "older")));
  newer.onOther(newerGate.hold(catalogOrFailure(c.newerLoads, "newer")));
  uitest::PostWatcher posts;

  shell_->endpointEntry->setText(QString::fromStdString(older.url()));
  shell_->connectButton->click();
  ASSERT_TRUE(older.waitForRequests(1));
  shell_->endpointEntry->setText(QString::fromStdString(newer.url()));
  shell_->connectButton->click();
  ASSERT_TRUE(newer.waitForRequests(1));

  const QString connecting = QStringLiteral("Connecting to API...");
  const QString newerOutcome =
      c.newerLoads ? QStringLiteral("Connected to newer (1, DB: pg). Loaded 1 diagnostic tools.")
                   : kHealthFailed + QStringLiteral("server returned 500 Internal Server Error");
  (c.olderEndsFirst ? olderGate : newerGate).open();
  ASSERT_TRUE(testsupport::waitUntil([&] { return posts.count() >= 1; }));
  EXPECT_EQ(status(*shell_), c.olderEndsFirst ? connecting : newerOutcome);
  (c.olderEndsFirst ? newerGate : olderGate).open();
  ASSERT_TRUE(testsupport::waitUntil([&] { return posts.count() >= 2; }));

  EXPECT_EQ(status(*shell_), newerOutcome);
  const std::vector<std::string> ids =
      c.newerLoads ? std::vector<std::string>{"newer"} : std::vector<std::string>{};
  EXPECT_EQ(catalogIDs(*shell_), ids);
  EXPECT_EQ(listed(*shell_).size(), ids.size());
  const client::ClientHandle current = shell_->currentClient.get();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->baseURL(), newer.url());
}

INSTANTIATE_TEST_SUITE_P(Orders, ShellConnectOverlap,
                         ::testing::Values(OverlapCase{"OlderEndsLast", true, true, false},
                                           OverlapCase{"OlderEndsFirst", true, true, true},
                                           OverlapCase{"OlderFailsLast", false, true, false},
                                           OverlapCase{"NewerFailsOlderLoadsLast", true, false,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two attempts whose tasks finish building their clients in the opposite
// order to the one they started in: the older task is held right after its
// build until the newer attempt has ended. The slot keeps what the newer
// attempt wrote, the client of the endpoint the status line names, or
// nothing when the newer endpoint was refused.
struct BuildOrderCase {
  const char* name;
  bool olderRefused;  // the older endpoint is not an http URL
  bool newerRefused;
};

void PrintTo(const BuildOrderCase& c, std::ostream* os) { *os << c.name; }

class ShellConnectBuildOrder : public ShellConnect,
                               public ::testing::WithParamInterface<BuildOrderCase> {};

TEST_P(ShellConnectBuildOrder, AnOlderBuildFinishingLastLeavesTheNewerClient) {
  const BuildOrderCase& c = GetParam();
  FakeService older;
  FakeService newer;
  serveCatalog(older, {toolJson("a", "A")}, healthJson("older", "1", "pg"));
  serveCatalog(newer, {toolJson("b", "B")}, healthJson("newer", "1", "pg"));
  const std::string olderEndpoint = c.olderRefused ? "ftp://older.invalid" : older.url();
  const std::string newerEndpoint = c.newerRefused ? "ftp://newer.invalid" : newer.url();

  // Released by its destructor too, so a failed assertion never leaves the
  // older task waiting.
  struct Hold {
    std::promise<void> promise;
    std::shared_future<void> released = promise.get_future().share();
    std::atomic<bool> reached{false};
    bool open = false;
    void release() {
      if (!std::exchange(open, true)) promise.set_value();
    }
    ~Hold() { release(); }
  };
  auto hold = std::make_shared<Hold>();
  clientui::setConnectBuildHookForTesting([released = hold->released,
                                           hold = std::weak_ptr<Hold>(hold),
                                           olderEndpoint](const std::string& endpoint) {
    if (endpoint != olderEndpoint) return;
    if (auto h = hold.lock()) h->reached = true;
    released.wait();
  });

  shell_->endpointEntry->setText(QString::fromStdString(olderEndpoint));
  shell_->connectButton->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return hold->reached.load(); }));
  ASSERT_TRUE(connectTo(*shell_, newerEndpoint));
  const QString newerOutcome = c.newerRefused ? kInvalid
                                              : QStringLiteral(
                                                    "Connected to newer (1, DB: pg). Loaded 1 "
                                                    "diagnostic tools.");
  ASSERT_EQ(status(*shell_), newerOutcome);

  uitest::PostWatcher posts;
  hold->release();
  ASSERT_TRUE(testsupport::waitUntil([&] { return posts.count() >= 1; }))
      << "the older attempt's completion step never ran";

  EXPECT_EQ(status(*shell_), newerOutcome);
  const client::ClientHandle current = shell_->currentClient.get();
  if (c.newerRefused) {
    EXPECT_EQ(current, nullptr);
  } else {
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->baseURL(), newer.url());
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, ShellConnectBuildOrder,
                         ::testing::Values(BuildOrderCase{"BothBuild", false, false},
                                           BuildOrderCase{"OlderRefused", true, false},
                                           BuildOrderCase{"NewerRefused", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A later successful load is shown already filtered by what the operator typed.
TEST_F(ShellConnect, SuccessRefiltersWithTypedSearchText) {
  FakeService service;
  serveCatalog(service, {toolJson("dig", "DNS Lookup"), toolJson("whois", "WHOIS"),
                         toolJson("mx", "MX Lookup", "Email")});
  ASSERT_TRUE(connectTo(*shell_, service.url()));
  EXPECT_EQ(listed(*shell_).size(), 3u);

  shell_->toolSearch->setText(QStringLiteral("  LOOKUP "));
  EXPECT_EQ(listed(*shell_),
            (std::vector<QString>{QStringLiteral("DNS Lookup"), QStringLiteral("MX Lookup")}));

  serveCatalog(service, {toolJson("ping", "Ping"), toolJson("spf", "SPF Lookup", "Email"),
                         toolJson("dig", "DNS Lookup")});
  ASSERT_TRUE(connectTo(*shell_, service.url()));
  ASSERT_TRUE(status(*shell_).endsWith(u"Loaded 3 diagnostic tools."))
      << status(*shell_).toStdString();
  EXPECT_EQ(listed(*shell_),
            (std::vector<QString>{QStringLiteral("SPF Lookup"), QStringLiteral("DNS Lookup")}));
  EXPECT_EQ(shell_->toolSearch->text(), QStringLiteral("  LOOKUP "));
}

}  // namespace
