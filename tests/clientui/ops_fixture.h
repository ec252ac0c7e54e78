#pragma once

// The whole main window against a fake service that has one tool and one
// finished audit of example.com, for the tests of copying, export, keyboard
// and screen readers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QWidget>
#include <string>
#include <vector>

#include "audit_fixture.h"
#include "clientui/connect_action.h"
#include "clientui/main_window.h"
#include "clientui/shell.h"
#include "clientui/widgets/card.h"
#include "shell_fixture.h"
#include "support/fake_service.h"
#include "support/qt_wait.h"

namespace opstest {

inline constexpr const char* kReportID = "rep-7f3a";

// One check as the service sends it.
inline std::string check(const std::string& id, const std::string& status,
                         const std::string& explanation, const std::string& evidence) {
  return R"({"id":")" + id + R"(","category":"dns","status":")" + status + R"(","explanation":")" +
         explanation + R"(","evidence":)" + evidence + R"(,"vantage":"eu-west","duration_ms":12})";
}

// The finished report: a summary and three checks.
inline std::string finishedReport() {
  return std::string(R"({"id":")") + kReportID +
         R"(","domain":"example.com","profile":"full","status":"completed",)"
         R"("summary":{"domain":"example.com","profile":"full","passed":1,"warnings":1,)"
         R"("failures":1,"info":0,"skipped":0,"total_checks":3,"total_duration_ms":36},)"
         R"("checks":[)" +
         check("mx", "pass", "2 MX hosts answer", R"({"hosts":["mx1","mx2"]})") + "," +
         check("spf", "warn", "SPF ends in ~all", R"({"record":"v=spf1 ~all"})") + "," +
         check("mta-sts", "fail", "no policy at port 443", "null") + "]}";
}

// Public helpers: the tables of the tests reach them from their rows.
class OpsWindow : public ::testing::Test {
 public:
  void SetUp() override {
    for (const char* name : {"VELMORA_API_URL", "API_URL", "VELMORA_API_TOKEN", "API_TOKEN"})
      qunsetenv(name);
    shelltest::serveCatalog(service, {shelltest::toolJson("dig", "DNS Lookup")});
    audittest::serveAudit(service, kReportID,
                          testsupport::Reply::Json(audittest::eventLine("completed", 100, "done")),
                          testsupport::Reply::Json(finishedReport()));
    shell = clientui::buildMainWindow();
    shell->window->show();
    ASSERT_TRUE(shelltest::connectTo(*shell, service.url()));
  }

  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != shell->window && w->isVisible()) w->close();
    }
    shell->window->close();
  }

  template <class W = QWidget>
  W* find(const char* name) const {
    return shell->window->findChild<W*>(QString::fromLatin1(name));
  }

  // Runs the audit from the Kestravin tab and waits for its findings.
  void runAudit() {
    shell->tabs->setCurrentIndex(0);
    find<QLineEdit>("auditDomain")->setText(QStringLiteral("example.com"));
    find<QPushButton>("auditRun")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return summary() != nullptr; }));
  }

  QLabel* summary() const { return find<QLabel>("summary"); }

  std::vector<clientui::Card*> cards() const {
    std::vector<clientui::Card*> out;
    for (auto* card : find("findingsBox")->findChildren<clientui::Card*>()) out.push_back(card);
    return out;
  }

  testsupport::FakeService service;
  clientui::Shell* shell = nullptr;
};

}  // namespace opstest
