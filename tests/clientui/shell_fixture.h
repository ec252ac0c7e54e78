#pragma once

// Helpers shared by the shell's widget tests.

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QString>
#include <string>
#include <vector>

#include "clientui/main_window.h"
#include "clientui/shell.h"
#include "support/fake_service.h"
#include "support/qt_wait.h"

namespace shelltest {

// A tool record as the service sends it.
inline std::string toolJson(const std::string& id, const std::string& name,
                            const std::string& category = "DNS",
                            const std::string& purpose = "Looks things up") {
  return R"({"id":")" + id + R"(","name":")" + name + R"(","category":")" + category +
         R"(","purpose":")" + purpose +
         R"(","provenance":"native","availability":"implemented","execution":"sync"})";
}

inline std::string toolsJson(const std::vector<std::string>& tools) {
  std::string body = R"({"tools":[)";
  for (std::size_t i = 0; i < tools.size(); ++i) body += (i ? "," : "") + tools[i];
  return body + "]}";
}

inline std::string healthJson(const std::string& service, const std::string& version,
                              const std::string& database) {
  return R"({"service":")" + service + R"(","database":")" + database + R"(","version":")" +
         version + R"("})";
}

// Scripts `service` with a healthy reply and the given tools.
inline void serveCatalog(testsupport::FakeService& service, const std::vector<std::string>& tools,
                         const std::string& health = healthJson("svc", "1.0", "pg")) {
  service.on("GET", "/api/v1/health", testsupport::Reply::Json(health));
  service.on("GET", "/api/v1/tools", testsupport::Reply::Json(toolsJson(tools)));
}

inline QString status(const clientui::Shell& shell) { return shell.connectionStatus->text(); }

// Presses Connect against `url` and waits until the status line has left
// "Connecting to API...". Returns false on time-out.
inline bool connectTo(clientui::Shell& shell, const std::string& url, int timeoutMs = 10000) {
  shell.endpointEntry->setText(QString::fromStdString(url));
  shell.connectButton->click();
  return testsupport::waitUntil(
      [&] { return status(shell) != QStringLiteral("Connecting to API..."); }, timeoutMs);
}

}  // namespace shelltest
