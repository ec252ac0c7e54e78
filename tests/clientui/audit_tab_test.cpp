#include "clientui/audit_tab.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audit_fixture.h"
#include "clientui/audit_progress_bar.h"
#include "clientui/shell.h"
#include "clientui/widgets/card.h"
#include "clientui/widgets/password_entry.h"
#include "post_watcher.h"
#include "support/fake_service.h"
#include "support/qt_wait.h"

namespace {

using namespace audittest;
using testsupport::FakeService;
using testsupport::Reply;
using testsupport::waitUntil;

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kPlaceholder = "Audit in progress... streaming live findings.";

// A shell of its own: a main window, the two Settings entries and the tab.
class AuditTabTest : public ::testing::Test {
 protected:
  AuditTabTest() {
    window_ = std::make_unique<QMainWindow>();
    shell_.window = window_.get();
    auto* settings = new QWidget(window_.get());
    settings->hide();
    shell_.endpointEntry = new QLineEdit(settings);
    shell_.tokenEntry = new clientui::PasswordEntry(settings);
    shell_.endpointEntry->setText(q(service_.url()));
    window_->setCentralWidget(clientui::buildAuditTab(shell_));
    window_->resize(900, 700);
    window_->show();

    domain_ = find<QLineEdit>("auditDomain");
    profile_ = find<QComboBox>("auditProfile");
    run_ = find<QPushButton>("auditRun");
    cancel_ = find<QPushButton>("auditCancel");
    bar_ = find<clientui::AuditProgressBar>("auditProgress");
    status_ = find<QLabel>("auditStatus");
    box_ = find<QWidget>("findingsBox");
    // Progress values in the bar's own steps, in the order they were set.
    QObject::connect(bar_, &QProgressBar::valueChanged, bar_,
                     [this](int v) { barSteps_.push_back(v); });
  }

  ~AuditTabTest() override {
    for (auto* box : window_->findChildren<QMessageBox*>()) box->close();
  }

  template <class W>
  W* find(const char* name) {
    W* w = window_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  void runAudit(const std::string& domain = "example.com") {
    domain_->setText(q(domain));
    run_->click();
  }

  bool waitIdle() {
    return waitUntil([&] { return run_->isEnabled() && !cancel_->isEnabled(); });
  }
  bool waitStatus(const std::string& text) {
    return waitUntil([&] { return status_->text() == q(text); });
  }

  // Texts of the findings box's children: labels by text, cards by title.
  std::vector<std::string> findings() const {
    std::vector<std::string> out;
    for (int i = 0; i < box_->layout()->count(); ++i) {
      QWidget* w = box_->layout()->itemAt(i)->widget();
      if (auto* card = qobject_cast<clientui::Card*>(w))
        out.push_back("card:" + card->title().toStdString());
      else if (auto* label = qobject_cast<QLabel*>(w))
        out.push_back(label->text().toStdString());
      else
        out.push_back("-");
    }
    return out;
  }

  QMessageBox* dialog() const {
    auto all = window_->findChildren<QMessageBox*>(QStringLiteral("auditError"));
    return all.isEmpty() ? nullptr : all.back();
  }

  void expectFresh() {
    EXPECT_TRUE(run_->isEnabled());
    EXPECT_FALSE(cancel_->isEnabled());
    EXPECT_TRUE(bar_->isHidden());
    EXPECT_TRUE(status_->isHidden());
  }
  void expectIdle() {
    EXPECT_TRUE(run_->isEnabled());
    EXPECT_FALSE(cancel_->isEnabled());
    EXPECT_FALSE(bar_->isHidden());
    EXPECT_FALSE(status_->isHidden());
  }
  void expectAuditing() {
    EXPECT_FALSE(run_->isEnabled());
    EXPECT_TRUE(cancel_->isEnabled());
    EXPECT_FALSE(bar_->isHidden());
    EXPECT_FALSE(status_->isHidden());
  }

  // Posts that have run so far: every one of them reached the tab or was dropped.
  bool waitPosts(std::size_t n) {
    return waitUntil([&] { return posts_.count() >= n; });
  }

  FakeService service_;  // outlives the window, whose tasks may still be talking to it
  uitest::PostWatcher posts_;
  clientui::Shell shell_;
  std::unique_ptr<QMainWindow> window_;
  QLineEdit* domain_ = nullptr;
  QComboBox* profile_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* cancel_ = nullptr;
  clientui::AuditProgressBar* bar_ = nullptr;
  QLabel* status_ = nullptr;
  QWidget* box_ = nullptr;
  std::vector<int> barSteps_;
};

TEST_F(AuditTabTest, StartsFreshWithTheWidgetsAndSettingsOfTheTab) {
  auto labels = window_->findChildren<QLabel*>();
  auto heading = std::find_if(labels.begin(), labels.end(), [](QLabel* l) {
    return l->text() == QStringLiteral("Domain Diagnostic Audit (Kestravin)");
  });
  ASSERT_NE(heading, labels.end());
  EXPECT_TRUE((*heading)->font().bold());
  EXPECT_FALSE((*heading)->wordWrap());

  EXPECT_TRUE(domain_->text().isEmpty());
  EXPECT_EQ(domain_->placeholderText(), QStringLiteral("example.com"));
  ASSERT_EQ(profile_->count(), 3);
  EXPECT_EQ(profile_->itemText(0), QStringLiteral("historic"));
  EXPECT_EQ(profile_->itemText(1), QStringLiteral("modern"));
  EXPECT_EQ(profile_->itemText(2), QStringLiteral("full"));
  EXPECT_EQ(profile_->placeholderText(), QStringLiteral("(Select one)"));
  EXPECT_EQ(profile_->currentText(), QStringLiteral("full"));
  EXPECT_EQ(run_->text(), QStringLiteral("Run Diagnostic Audit"));
  EXPECT_EQ(cancel_->text(), QStringLiteral("Cancel Audit"));
  EXPECT_EQ(bar_->realValue(), 0.0);
  EXPECT_TRUE(status_->wordWrap());
  EXPECT_EQ(status_->textFormat(), Qt::PlainText);
  EXPECT_TRUE(findings().empty());
  expectFresh();

  auto* scroll = find<QScrollArea>("findingsScroll");
  EXPECT_EQ(scroll->widget(), box_);
  EXPECT_EQ(scroll->minimumSize(), QSize(400, 320));
  EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_NE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(AuditTabTest, WholeRoadFromQueueThroughEventsToTheFindingsCards) {
  std::string stream = eventLine("running", 1, "") + eventLine("running", 30, "") +
                       eventLine("running", 0, "Checking MX") + eventLine("running", 150, "") +
                       eventLine("running", 42, "Checking SPF") + eventLine("completed", -5, "");
  serveAudit(service_, "r-1", Reply::Events({piece(stream)}),
             Reply::Json(reportJson("r-1", "completed",
                                    {checkJson("mx", "fail"), checkJson("spf", "pass")})));

  runAudit("  example.com \t");
  expectAuditing();
  EXPECT_EQ(status_->text(), QStringLiteral("Submitting report request to queue..."));
  EXPECT_EQ(findings(), std::vector<std::string>{kPlaceholder});
  ASSERT_TRUE(waitIdle());

  EXPECT_EQ(service_.requests().at(0).body, R"({"domain":"example.com","profile":"full"})");
  EXPECT_EQ(targets(service_, "GET"),
            (std::vector<std::string>{"/api/v1/reports/r-1/events", "/api/v1/reports/r-1"}));
  // 0.05 at Run, then the events in order (1 % moves it, 0 and -5 leave it
  // alone, 150 % is drawn full), then 1.0 from the final update.
  EXPECT_EQ(barSteps_, (std::vector<int>{50, 10, 300, 1000, 420, 1000}));
  EXPECT_DOUBLE_EQ(bar_->realValue(), 1.0);
  // Empty messages left the line alone; the final update does not touch it.
  EXPECT_EQ(status_->text(), QStringLiteral("Checking SPF"));
  EXPECT_EQ(findings(),
            (std::vector<std::string>{"Report: example.com | Profile: full | Status: COMPLETED",
                                      "-", "card:\u274c FAIL [dns] mx (5ms)",
                                      "card:\u2705 PASS [dns] spf (5ms)"}));
  expectIdle();
}

TEST_F(AuditTabTest, EventAbove100PercentKeepsItsRealValueWhileTheBarIsFull) {
  serveAudit(service_, "r-1",
             Reply::Events({piece(eventLine("running", 150, "past the end"))}, Reply::End::kStall),
             Reply::Json(reportJson("r-1", "completed")));
  runAudit();
  ASSERT_TRUE(waitStatus("past the end"));
  EXPECT_DOUBLE_EQ(bar_->realValue(), 1.5);
  EXPECT_EQ(bar_->value(), bar_->maximum());
  expectAuditing();
}

TEST_F(AuditTabTest, LongServiceMessageWrapsWithinTheWindowAndNeverWidensIt) {
  std::string message;
  for (int i = 0; i < 300; ++i) message += "word ";
  message += "Checking-" + std::string(4000, 'x');  // one word far wider than any screen
  serveAudit(service_, "r-1",
             Reply::Events({piece(eventLine("running", 10, message))}, Reply::End::kStall),
             Reply::Json(reportJson("r-1", "completed")));
  runAudit();
  ASSERT_TRUE(waitStatus(message));
  QCoreApplication::processEvents();  // the layout request of the new text
  // The line keeps the whole text; the long word is cut at the window's edge.
  EXPECT_LT(window_->minimumSizeHint().width(), 900);
  EXPECT_EQ(window_->width(), 900);
  EXPECT_LE(status_->width(), window_->width());
  EXPECT_GT(status_->height(), 4 * status_->fontMetrics().height()) << "the words still wrap";
}

struct SentCase {
  const char* name;
  const char* typed;
  int profileIndex;  // -1: leave the default
  const char* body;
};

void PrintTo(const SentCase& c, std::ostream* os) { *os << c.name; }

class AuditSentTest : public AuditTabTest, public ::testing::WithParamInterface<SentCase> {};

TEST_P(AuditSentTest, SendsTheTrimmedDomainAndTheSelectedProfileUnchecked) {
  const SentCase& c = GetParam();
  serveAudit(service_, "r-1", Reply::Status("HTTP/1.1 404 Not Found"),
             Reply::Json(reportJson("r-1", "completed")));
  if (c.profileIndex >= 0) profile_->setCurrentIndex(c.profileIndex);
  runAudit(c.typed);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(service_.requests().at(0).body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AuditSentTest,
    ::testing::Values(SentCase{"Default", " example.org ", -1,
                               R"({"domain":"example.org","profile":"full"})"},
                      SentCase{"Historic", "a b", 0, R"({"domain":"a b","profile":"historic"})"},
                      SentCase{"Modern", "\tnot a domain!\n", 1,
                               R"({"domain":"not a domain!","profile":"modern"})"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DialogCase {
  const char* name;
  const char* domain;
  const char* endpoint;
  const char* message;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class AuditDialogTest : public AuditTabTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(AuditDialogTest, ShowsTheErrorDialogAndChangesNothingElse) {
  const DialogCase& c = GetParam();
  shell_.endpointEntry->setText(QString::fromUtf8(c.endpoint));
  runAudit(c.domain);

  ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr && dialog()->isVisible(); }));
  EXPECT_EQ(dialog()->text(), QString::fromUtf8(c.message));
  EXPECT_EQ(dialog()->parentWidget(), window_.get());
  expectFresh();
  EXPECT_TRUE(findings().empty());
  EXPECT_EQ(shell_.currentClient.get(), nullptr);
  EXPECT_EQ(service_.requestCount(), 0u);
  EXPECT_EQ(barSteps_, std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AuditDialogTest,
    ::testing::Values(DialogCase{"SpacesOnlyDomain", " \t ", "http://127.0.0.1:1",
                                 "please enter a valid domain name"},
                      DialogCase{"EmptyDomainBeforeBadEndpoint", "", "ftp://127.0.0.1",
                                 "please enter a valid domain name"},
                      DialogCase{"NewFails", "example.com", "ftp://127.0.0.1",
                                 "enter a valid API URL beginning with http:// or https://"},
                      DialogCase{"NewFailsNoScheme", "example.com", "localhost:8081",
                                 "enter a valid API URL beginning with http:// or https://"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuditTabTest, FirstAuditBuildsTheClientFromSettingsAndLaterOnesKeepIt) {
  serveAudit(service_, "r-1", Reply::Status("HTTP/1.1 404 Not Found"),
             Reply::Json(reportJson("r-1", "completed")));
  shell_.tokenEntry->setText(QStringLiteral("tok-1"));
  runAudit();
  ASSERT_TRUE(waitIdle());
  auto first = shell_.currentClient.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->baseURL(), service_.url());
  EXPECT_EQ(service_.requests().at(0).header("Authorization"), "Bearer tok-1");

  // Settings edits do not reach the next audit while a current client exists.
  shell_.endpointEntry->setText(QStringLiteral("ftp://nowhere"));
  shell_.tokenEntry->setText(QStringLiteral("tok-2"));
  const std::size_t before = service_.requestCount();
  runAudit();
  ASSERT_TRUE(
      waitUntil([&] { return service_.requestCount() >= before + 3 && run_->isEnabled(); }));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(shell_.currentClient.get(), first);
  EXPECT_EQ(service_.requests().at(before).header("Authorization"), "Bearer tok-1");
}

TEST_F(AuditTabTest, QueueFailureKeepsTheBarAndThePlaceholder) {
  service_.on("POST", "/api/v1/reports", Reply::Status("HTTP/1.1 500 Internal Server Error"));
  runAudit();
  ASSERT_TRUE(waitStatus("Failed to queue report: server returned 500 Internal Server Error"));
  expectIdle();
  EXPECT_DOUBLE_EQ(bar_->realValue(), 0.05);
  EXPECT_EQ(findings(), std::vector<std::string>{kPlaceholder});
  EXPECT_EQ(service_.requestCount(), 1u);
}

TEST_F(AuditTabTest, FinalFetchFailureShowsItsMessageAndLeavesTheBox) {
  serveAudit(service_, "r-1", Reply::Events({piece(eventLine("running", 20, "half"))}),
             Reply::Status("HTTP/1.1 502 Bad Gateway"));
  runAudit();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(status_->text(),
            QStringLiteral("Error retrieving final findings: server returned 502 Bad Gateway"));
  EXPECT_DOUBLE_EQ(bar_->realValue(), 1.0);
  EXPECT_EQ(findings(), std::vector<std::string>{kPlaceholder});
  expectIdle();
}

TEST_F(AuditTabTest, StreamThatFailsAtOnceShowsNothingAndGoesToTheFinalFetch) {
  serveAudit(service_, "r-1", Reply::Status("HTTP/1.1 404 Not Found"),
             Reply::Json(reportJson("r-1", "running", {checkJson("a", "info")})));
  runAudit();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(status_->text(), QStringLiteral("Report queued (ID: r-1). Streaming results..."));
  EXPECT_EQ(barSteps_, (std::vector<int>{50, 1000}));
  EXPECT_EQ(findings(),
            (std::vector<std::string>{"Report: example.com | Profile: full | Status: RUNNING", "-",
                                      "card:\u2139\ufe0f INFO [dns] a (5ms)"}));
}

TEST_F(AuditTabTest, CancelWhileStreamingSendsTheCancelForTheReportAndStillShowsFindings) {
  serveAudit(service_, "r-7",
             Reply::Events({piece(eventLine("running", 25, "working"))}, Reply::End::kStall),
             Reply::Json(reportJson("r-7", "cancelled", {checkJson("a", "warn")})));
  // A failing cancel request shows nothing.
  service_.on("POST", "/api/v1/reports/r-7/cancel",
              Reply::Status("HTTP/1.1 500 Internal Server Error"));
  runAudit();
  ASSERT_TRUE(waitStatus("working"));
  expectAuditing();

  const std::size_t before = posts_.count();
  cancel_->click();
  EXPECT_EQ(status_->text(), QStringLiteral("Audit cancelled by user."));
  EXPECT_TRUE(run_->isEnabled());
  EXPECT_FALSE(cancel_->isEnabled());

  // The task still fetches the report; its final update shows the findings
  // and leaves the cancelled text on the status line.
  ASSERT_TRUE(waitPosts(before + 1));
  EXPECT_EQ(targets(service_, "GET").back(), "/api/v1/reports/r-7");
  ASSERT_EQ(findings().size(), 3u);
  EXPECT_EQ(findings().back(), "card:\u26a0\ufe0f WARN [dns] a (5ms)");
  EXPECT_DOUBLE_EQ(bar_->realValue(), 1.0);
  EXPECT_EQ(status_->text(), QStringLiteral("Audit cancelled by user."));
  ASSERT_TRUE(waitUntil([&] { return targets(service_, "POST").size() == 2; }));
  EXPECT_EQ(targets(service_, "POST").back(), "/api/v1/reports/r-7/cancel");
  for (const auto& r : service_.requests())
    if (r.target == "/api/v1/reports/r-7/cancel") {
      EXPECT_EQ(r.body, "{}");
    }
  expectIdle();
}

TEST_F(AuditTabTest, CancelWhileQueueingSendsNoCancelWithoutAnEarlierReport) {
  Reply never;
  never.neverAnswer = true;
  service_.on("POST", "/api/v1/reports", never);
  runAudit();
  ASSERT_TRUE(service_.waitForRequests(1));

  cancel_->click();
  EXPECT_EQ(status_->text(), QStringLiteral("Audit cancelled by user."));
  ASSERT_TRUE(waitUntil(
      [&] { return status_->text().startsWith(QStringLiteral("Failed to queue report: ")); }));
  EXPECT_GT(status_->text().size(), QStringLiteral("Failed to queue report: ").size());
  EXPECT_EQ(findings(), std::vector<std::string>{kPlaceholder});
  EXPECT_DOUBLE_EQ(bar_->realValue(), 0.05);
  EXPECT_EQ(service_.requestCount(), 1u);
  expectIdle();
}

TEST_F(AuditTabTest, CancelWhileQueueingNamesTheReportAnEarlierAuditLeft) {
  serveAudit(service_, "old-1", Reply::Status("HTTP/1.1 404 Not Found"),
             Reply::Json(reportJson("old-1", "completed")));
  service_.on("POST", "/api/v1/reports/old-1/cancel", Reply::Json("{}"));
  runAudit();
  ASSERT_TRUE(waitIdle());
  const std::size_t before = service_.requestCount();

  Reply never;
  never.neverAnswer = true;
  service_.on("POST", "/api/v1/reports", never);
  runAudit("second.example");
  ASSERT_TRUE(service_.waitForRequests(before + 1));
  cancel_->click();

  ASSERT_TRUE(waitUntil(
      [&] { return status_->text().startsWith(QStringLiteral("Failed to queue report: ")); }));
  ASSERT_TRUE(service_.waitForRequests(before + 2));
  EXPECT_EQ(targets(service_, "POST").back(), "/api/v1/reports/old-1/cancel");
}

TEST_F(AuditTabTest, QueueReplyWithoutIdStreamsUnderTheEmptyIdAndCancelSendsNothing) {
  service_.on("POST", "/api/v1/reports",
              Reply::Json(R"({"domain":"example.com","status":"queued"})"));
  service_.on("GET", "/api/v1/reports//events",
              Reply::Events({piece(eventLine("running", 10, ""))}, Reply::End::kStall));
  service_.on("GET", "/api/v1/reports/", Reply::Json(reportJson("", "completed")));
  runAudit();
  ASSERT_TRUE(waitStatus("Report queued (ID: ). Streaming results..."));
  ASSERT_TRUE(waitUntil([&] { return bar_->realValue() == 0.1; }));

  const std::size_t before = posts_.count();
  cancel_->click();
  ASSERT_TRUE(waitPosts(before + 1));  // the final update, after the fetch
  EXPECT_EQ(targets(service_, "GET"),
            (std::vector<std::string>{"/api/v1/reports//events", "/api/v1/reports/"}));
  EXPECT_TRUE(targets(service_, "POST").size() == 1) << "no cancel request for an empty ID";
}

TEST_F(AuditTabTest, CancelReachesOnlyTheAuditStartedLast) {
  serveAudit(service_, "r-1",
             Reply::Events({piece(eventLine("running", 10, "first"))}, Reply::End::kStall),
             Reply::Json(reportJson("r-1", "cancelled")));
  runAudit();
  ASSERT_TRUE(waitStatus("first"));
  const std::size_t before = posts_.count();
  cancel_->click();
  ASSERT_TRUE(waitPosts(before + 1));  // the first audit's final update
  // The cancel request travels in a task of its own; let it land first so
  // the order below is the order of the presses.
  ASSERT_TRUE(waitUntil([&] { return targets(service_, "POST").size() == 2; }));

  serveAudit(service_, "r-2",
             Reply::Events({piece(eventLine("running", 20, "second"))}, Reply::End::kStall),
             Reply::Json(reportJson("r-2", "cancelled")));
  runAudit();
  ASSERT_TRUE(waitStatus("second"));
  expectAuditing();
  cancel_->click();
  ASSERT_TRUE(waitUntil([&] { return targets(service_, "POST").size() == 4; }));
  EXPECT_EQ(targets(service_, "POST"),
            (std::vector<std::string>{"/api/v1/reports", "/api/v1/reports/r-1/cancel",
                                      "/api/v1/reports", "/api/v1/reports/r-2/cancel"}));
  ASSERT_TRUE(waitIdle());
}

// Cancel, then Run again at once: no event runs between the two presses, so
// every later update of the first audit lands while the second is under way.
TEST_F(AuditTabTest, CancelledAuditKeepsRunningButItsFinalUpdateNeverReachesANewerAudit) {
  serveAudit(service_, "r-1",
             Reply::Events({piece(eventLine("running", 10, "first"))}, Reply::End::kStall),
             Reply::Json(reportJson("r-1", "cancelled")));
  runAudit();
  ASSERT_TRUE(waitStatus("first"));

  service_.on("POST", "/api/v1/reports", Reply::Json(reportJson("r-2", "queued")));
  service_.on("GET", "/api/v1/reports/r-2/events",
              Reply::Events({piece(eventLine("running", 20, "second"))}, Reply::End::kStall));
  const std::size_t before = posts_.count();
  cancel_->click();
  runAudit("second.example");

  // The first audit's final update, the second's queued message and event.
  ASSERT_TRUE(waitPosts(before + 3));
  ASSERT_TRUE(waitStatus("second"));
  expectAuditing();
  EXPECT_EQ(findings(), std::vector<std::string>{kPlaceholder});
  EXPECT_DOUBLE_EQ(bar_->realValue(), 0.2);
  // The two tasks run side by side; only each one's own order is fixed.
  auto gets = targets(service_, "GET");
  std::sort(gets.begin(), gets.end());
  EXPECT_EQ(gets, (std::vector<std::string>{"/api/v1/reports/r-1", "/api/v1/reports/r-1/events",
                                            "/api/v1/reports/r-2/events"}));
}

TEST_F(AuditTabTest, CancelledQueueFailureNeverReachesANewerAudit) {
  Reply never;
  never.neverAnswer = true;
  service_.onSequence("POST", "/api/v1/reports", {never, Reply::Json(reportJson("r-2", "queued"))});
  service_.on("GET", "/api/v1/reports/r-2/events",
              Reply::Events({piece(eventLine("running", 20, "second"))}, Reply::End::kStall));
  runAudit();
  ASSERT_TRUE(service_.waitForRequests(1));

  const std::size_t before = posts_.count();
  cancel_->click();  // ends the first queue request with a cancellation error
  runAudit("second.example");

  // The first audit's queue failure, the second's queued message and event.
  ASSERT_TRUE(waitPosts(before + 3));
  ASSERT_TRUE(waitStatus("second"));
  expectAuditing();
  EXPECT_EQ(findings(), std::vector<std::string>{kPlaceholder});
}

// The stream's second event is posted before Cancel is pressed and runs after it.
TEST_F(AuditTabTest, EventPostedBeforeCancelLeavesTheCancelledText) {
  serveAudit(service_, "r-1",
             Reply::Events({piece(eventLine("running", 10, "working") +
                                  eventLine("running", 60, "late news"))},
                           Reply::End::kStall),
             Reply::Json(reportJson("r-1", "cancelled")));
  std::size_t atCancel = 0;
  posts_.beforeEach([&] {
    if (atCancel == 0 && status_->text() == QStringLiteral("working")) {
      cancel_->click();
      atCancel = posts_.count();
    }
  });
  runAudit();

  // The late event is dropped; the final update after the fetch shows the
  // report and leaves the status line alone.
  ASSERT_TRUE(waitUntil([&] { return atCancel != 0; }));
  ASSERT_TRUE(waitUntil([&] { return bar_->realValue() == 1.0; }));
  EXPECT_EQ(status_->text(), QStringLiteral("Audit cancelled by user."));
  ASSERT_FALSE(findings().empty());
  EXPECT_EQ(findings().front(), "Report: example.com | Profile: full | Status: CANCELLED");
  expectIdle();
  posts_.beforeEach(nullptr);
}

}  // namespace
