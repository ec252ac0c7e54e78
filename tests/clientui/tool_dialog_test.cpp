#include "clientui/tool_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>
#include <chrono>
#include <string>

#include "client/client.h"
#include "clientui/text.h"
#include "context/context.h"
#include "directory_qstring_print.h"
#include "support/fake_service.h"
#include "support/qt_wait.h"
#include "tool_dialog_keys.h"

namespace {

using namespace std::chrono_literals;
using clientui::ToolDialog;
using testsupport::FakeService;
using testsupport::Reply;
using testsupport::waitUntil;

catalog::Tool makeTool(std::string id, std::string name = "SPF Check",
                       std::string purpose = "Validate a sender policy") {
  catalog::Tool t;
  t.ID = std::move(id);
  t.Name = std::move(name);
  t.Category = "Email";
  t.Purpose = std::move(purpose);
  t.Provenance = "native";
  t.Availability = "implemented";
  return t;
}

client::ClientHandle connectTo(const FakeService& service) {
  auto made = client::New(service.url(), "", client::Options{5'000ms});
  EXPECT_TRUE(made.has_value());
  return made ? *made : nullptr;
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Waits until `dialog` has been deleted. Outside an event loop deferred
// deletes are only carried out when asked for.
bool waitDeleted(const QPointer<ToolDialog>& dialog) {
  return waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.isNull();
  });
}

class ToolDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { window_.show(); }

  // Opens a dialog the way Launch Tool does and returns it.
  QPointer<ToolDialog> open(client::ClientHandle client, catalog::Tool tool) {
    const auto before = window_.findChildren<ToolDialog*>().size();
    clientui::showToolDialog(&window_, std::move(client), std::move(tool));
    const auto dialogs = window_.findChildren<ToolDialog*>();
    EXPECT_EQ(dialogs.size(), before + 1);
    return dialogs.isEmpty() ? nullptr : dialogs.back();
  }

  // Types `input`, presses Execute and waits for the result step.
  static QString run(ToolDialog* dialog, const QString& input) {
    dialog->inputEntry()->setText(input);
    dialog->executeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return dialog->executeButton()->isEnabled(); }));
    return dialog->resultLabel()->text();
  }

  FakeService fake_;
  QMainWindow window_;
};

TEST_F(ToolDialogTest, OpensModalWithTheWidgetTreeAndReturnsAtOnce) {
  QPointer<ToolDialog> dialog =
      open(nullptr, makeTool("spf", "SPF <Check> & co", "Checks a <b>sender</b> policy"));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());  // shown, and showToolDialog has returned
  EXPECT_NE(dialog->windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), dialog.data());
  EXPECT_EQ(dialog->windowTitle(), q("SPF <Check> & co"));
  EXPECT_EQ(dialog->size(), QSize(600, 450));

  // The content box: name, purpose, form, Execute, separator, scroll area.
  QWidget* content = dialog->layout()->itemAt(0)->widget();
  ASSERT_NE(content, nullptr);
  QLayout* box = content->layout();
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->count(), 6);
  auto* name = qobject_cast<QLabel*>(box->itemAt(0)->widget());
  auto* purpose = qobject_cast<QLabel*>(box->itemAt(1)->widget());
  QWidget* form = box->itemAt(2)->widget();
  auto* separator = qobject_cast<QFrame*>(box->itemAt(4)->widget());
  auto* scroll = qobject_cast<QScrollArea*>(box->itemAt(5)->widget());
  ASSERT_TRUE(name && purpose && form && separator && scroll);
  EXPECT_EQ(name->text(), q("SPF <Check> & co"));
  EXPECT_TRUE(name->font().bold());
  EXPECT_EQ(purpose->text(), q("Checks a <b>sender</b> policy"));
  EXPECT_FALSE(purpose->font().bold());
  for (QLabel* label : {name, purpose}) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label->wordWrap());
  }
  auto* formLayout = qobject_cast<QFormLayout*>(form->layout());
  ASSERT_NE(formLayout, nullptr);
  ASSERT_EQ(formLayout->rowCount(), 1);
  auto* rowLabel = qobject_cast<QLabel*>(formLayout->itemAt(0, QFormLayout::LabelRole)->widget());
  ASSERT_NE(rowLabel, nullptr);
  EXPECT_EQ(rowLabel->text(), q("Input Parameter"));
  EXPECT_EQ(formLayout->itemAt(0, QFormLayout::FieldRole)->widget(), dialog->inputEntry());
  EXPECT_EQ(dialog->inputEntry()->text(), QString());
  EXPECT_EQ(dialog->inputEntry()->placeholderText(),
            q("Enter input (e.g. IP, CIDR, URL, MAC, MCC)..."));
  EXPECT_EQ(box->itemAt(3)->widget(), dialog->executeButton());
  EXPECT_EQ(dialog->executeButton()->text(), q("Execute"));
  EXPECT_TRUE(dialog->executeButton()->isEnabled());
  EXPECT_EQ(separator->frameShape(), QFrame::HLine);
  EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(scroll->widget(), dialog->resultLabel());
  QLabel* result = dialog->resultLabel();
  EXPECT_EQ(result->text(), q("Enter parameters and click Execute."));
  EXPECT_TRUE(result->wordWrap());
  EXPECT_EQ(result->textFormat(), Qt::PlainText);

  // One dismiss button, "Close", which closes and then frees the dialog.
  const auto buttonBoxes = dialog->findChildren<QDialogButtonBox*>();
  ASSERT_EQ(buttonBoxes.size(), 1);
  ASSERT_EQ(buttonBoxes[0]->buttons().size(), 1);
  EXPECT_EQ(buttonBoxes[0]->buttons()[0]->text(), q("Close"));
  dialog->closeButton()->click();
  EXPECT_TRUE(waitDeleted(dialog));
}

// The title the window system gets is the tool's name as the service sent
// it: Qt would otherwise drop "[*]" as its unsaved-changes marker.
TEST_F(ToolDialogTest, TitleShowsTheNameVerbatim) {
  const char* names[] = {"SPF [*] Check", "[*]", "a[*][*]b", "[*][*][*]", "<b>x</b> & AT&T"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    QPointer<ToolDialog> dialog = open(nullptr, makeTool("spf", name));
    ASSERT_TRUE(dialog && dialog->windowHandle());
    EXPECT_EQ(dialog->windowHandle()->title(), q(name));
    dialog->close();
  }
}

TEST_F(ToolDialogTest, EveryLaunchBuildsANewDialog) {
  QPointer<ToolDialog> first = open(nullptr, makeTool("spf"));
  first->closeButton()->click();
  QPointer<ToolDialog> second = open(nullptr, makeTool("spf"));
  EXPECT_NE(first.data(), second.data());
  EXPECT_EQ(second->resultLabel()->text(), q("Enter parameters and click Execute."));
}

struct SendRow {
  const char* id;
  const char* input;  // UTF-8, as typed
  const char* body;   // what the service must receive
};

TEST_F(ToolDialogTest, ExecuteSendsTheInputUntrimmedUnderItsKey) {
  const SendRow rows[] = {
      {"spf", "  example.org ", R"({"domain":"  example.org "})"},
      {"dnsbl", "192.0.2.1", R"({"ip":"192.0.2.1"})"},
      {"ssl-exam",
       "\t\xC3\xA9"
       "cole.fr",
       "{\"target\":\"\\t\xC3\xA9"
       "cole.fr\"}"},
      {"whois", "", R"({"input":""})"},
      {"SPF", "x", R"({"input":"x"})"},
  };
  fake_.onOther([](const testsupport::Request&) { return Reply::Json("{}"); });
  client::ClientHandle client = connectTo(fake_);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    const std::size_t before = fake_.requestCount();
    QPointer<ToolDialog> dialog = open(client, makeTool(row.id));
    ASSERT_TRUE(dialog);
    run(dialog, q(row.input));
    ASSERT_EQ(fake_.requestCount(), before + 1);
    const testsupport::Request request = fake_.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/v1/tools/" + std::string(row.id) + "/run");
    EXPECT_EQ(request.body, row.body);
    EXPECT_EQ(dialog->inputEntry()->text(), q(row.input));
    dialog->close();
  }
}

TEST_F(ToolDialogTest, EachRunReplacesTheResultWithTheReplyOrTheFailure) {
  fake_.onSequence("POST", "/api/v1/tools/dns-lookup/run",
                   {Reply::Json(R"({"records":[{"type":"A","ttl":300}],"domain":"example.org",)"
                                R"("ok":true,"empty":{},"none":[]})"),
                    Reply::Json("null"), Reply::Status("HTTP/1.1 502 Bad Gateway"),
                    Reply::Json(R"({"n":1.5e-7})")});
  QPointer<ToolDialog> dialog = open(connectTo(fake_), makeTool("dns-lookup"));
  ASSERT_TRUE(dialog);

  EXPECT_EQ(run(dialog, q("example.org")).toStdString(),
            "{\n"
            "  \"domain\": \"example.org\",\n"
            "  \"empty\": {},\n"
            "  \"none\": [],\n"
            "  \"ok\": true,\n"
            "  \"records\": [\n"
            "    {\n"
            "      \"ttl\": 300,\n"
            "      \"type\": \"A\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(run(dialog, q("example.org")), q("null"));
  const QString failed = run(dialog, q("example.org"));
  EXPECT_TRUE(failed.startsWith(q("Execution failed: "))) << failed.toStdString();
  EXPECT_EQ(run(dialog, q("example.org")), q("{\n  \"n\": 1.5e-7\n}"));
}

// The dialog's failure text is its prefix and the client's own message.
TEST_F(ToolDialogTest, FailureShowsPrefixAndClientMessageAndReadiesExecute) {
  struct FailRow {
    const char* what;
    Reply reply;
  };
  const FailRow rows[] = {
      {"server error", Reply::Status("HTTP/1.1 500 Internal Server Error")},
      {"not found", Reply::Json(R"({"error":"unknown tool"})", "HTTP/1.1 404 Not Found")},
      {"reply is a list", Reply::Json("[1,2]")},
      {"reply is not JSON", Reply::Json("<html>")},
  };
  client::ClientHandle client = connectTo(fake_);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fake_.on("POST", "/api/v1/tools/cidr/run", row.reply);
    auto direct = client->RunTool(context::Context::Background(), "cidr", {{"cidr", "x"}});
    ASSERT_FALSE(direct.has_value());

    QPointer<ToolDialog> dialog = open(client, makeTool("cidr"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(run(dialog, q("10.0.0.0/8")).toStdString(),
              "Execution failed: " + direct.error().message);
    EXPECT_TRUE(dialog->executeButton()->isEnabled());
    EXPECT_EQ(dialog->inputEntry()->text(), q("10.0.0.0/8"));
    dialog->close();
  }
}

TEST_F(ToolDialogTest, UnreachableServiceShowsTheTransportFailure) {
  auto client = client::New(testsupport::kNothingListens, "", client::Options{5'000ms});
  ASSERT_TRUE(client.has_value());
  auto direct = (*client)->RunTool(context::Context::Background(), "mcc", {{"mcc", "1"}});
  ASSERT_FALSE(direct.has_value());
  QPointer<ToolDialog> dialog = open(*client, makeTool("mcc"));
  // The transport's message names how long the attempt took, which differs
  // from one attempt to the next.
  const QRegularExpression elapsed(QStringLiteral("after [0-9]+ ms"));
  const QString any = QStringLiteral("after N ms");
  QString shown = run(dialog, q("1"));
  QString expected = QStringLiteral("Execution failed: ") + clientui::toQ(direct.error().message);
  EXPECT_EQ(shown.replace(elapsed, any).toStdString(),
            expected.replace(elapsed, any).toStdString());
}

TEST_F(ToolDialogTest, SecondExecuteDuringARunDoesNothing) {
  Reply slow = Reply::Json(R"({"ok":true})");
  slow.headerDelay = 400ms;
  fake_.on("POST", "/api/v1/tools/spf/run", slow);
  QPointer<ToolDialog> dialog = open(connectTo(fake_), makeTool("spf"));
  ASSERT_TRUE(dialog);
  dialog->inputEntry()->setText(q("first.example"));
  dialog->executeButton()->click();
  EXPECT_FALSE(dialog->executeButton()->isEnabled());
  EXPECT_EQ(dialog->resultLabel()->text(), q("Running tool..."));

  // Every way to press again: a click, Return in the entry, a typed edit.
  dialog->executeButton()->click();
  dialog->inputEntry()->setFocus();
  dirtest::typeText(dialog->inputEntry(), q(" second"));
  dirtest::pressKey(dialog->inputEntry(), Qt::Key_Return);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->inputEntry()->text(), q("first.example second"));  // still editable

  ASSERT_TRUE(waitUntil([&] { return dialog->executeButton()->isEnabled(); }));
  EXPECT_EQ(dialog->resultLabel()->text(), q("{\n  \"ok\": true\n}"));
  ASSERT_EQ(fake_.requestCount(), 1u);
  EXPECT_EQ(fake_.requests()[0].body, R"({"domain":"first.example"})");
}

TEST_F(ToolDialogTest, ClosingDuringARunLetsItFinishQuietly) {
  Reply first = Reply::Json(R"({"ok":true})");
  first.headerDelay = 300ms;
  Reply later = first;
  later.headerDelay = 900ms;
  fake_.onSequence("POST", "/api/v1/tools/spf/run", {first, later});
  client::ClientHandle client = connectTo(fake_);
  QPointer<ToolDialog> dialog = open(client, makeTool("spf"));
  ASSERT_TRUE(dialog);
  dialog->inputEntry()->setText(q("example.org"));
  dialog->executeButton()->click();
  ASSERT_TRUE(fake_.waitForRequests(1));
  dialog->closeButton()->click();
  EXPECT_FALSE(dialog && dialog->isVisible());
  // What an event loop does next: carry out pending deletes. A dialog freed
  // here would be written to by its run's result step below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A later, slower run: by its result the first run's result step has had
  // ample time to run against the dismissed dialog.
  QPointer<ToolDialog> other = open(client, makeTool("spf"));
  EXPECT_EQ(run(other, q("x")), q("{\n  \"ok\": true\n}"));
  other->close();

  // The dismissed dialog is freed once its run has delivered its result, and
  // nothing else appeared.
  EXPECT_TRUE(waitDeleted(dialog));
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_TRUE(w == &window_ || !w->isVisible()) << w->metaObject()->className();
  EXPECT_EQ(fake_.requestCount(), 2u);
}

TEST_F(ToolDialogTest, ParentClosedDuringARunIsSafe) {
  Reply first = Reply::Json(R"({"ok":true})");
  first.headerDelay = 200ms;
  Reply later = first;
  later.headerDelay = 600ms;
  fake_.onSequence("POST", "/api/v1/tools/spf/run", {first, later});
  auto* parent = new QMainWindow;
  parent->show();
  clientui::showToolDialog(parent, connectTo(fake_), makeTool("spf"));
  QPointer<ToolDialog> dialog = parent->findChild<ToolDialog*>();
  ASSERT_TRUE(dialog);
  dialog->executeButton()->click();
  ASSERT_TRUE(fake_.waitForRequests(1));
  delete parent;  // takes the dialog with it while the run is in flight
  EXPECT_TRUE(dialog.isNull());

  // A later, slower run: by its result the first run's result step has had
  // ample time to run against the deleted dialog.
  QPointer<ToolDialog> other = open(connectTo(fake_), makeTool("spf"));
  run(other, q("x"));
  EXPECT_EQ(other->resultLabel()->text(), q("{\n  \"ok\": true\n}"));
}

// Execute is drawn as a plain button, not as the dialog's default one, so
// Return elsewhere in the dialog runs nothing; in the input entry it runs.
TEST_F(ToolDialogTest, ExecuteIsAPlainButtonThatReturnInTheEntryPresses) {
  fake_.onOther([](const testsupport::Request&) { return Reply::Json("{}"); });
  QPointer<ToolDialog> dialog = open(connectTo(fake_), makeTool("spf"));
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->executeButton()->isDefault());
  EXPECT_FALSE(dialog->executeButton()->autoDefault());

  struct ReturnRow {
    const char* where;
    QWidget* target;
    Qt::Key key;
    bool runs;
  };
  const ReturnRow rows[] = {
      {"entry, Return", dialog->inputEntry(), Qt::Key_Return, true},
      {"entry, keypad Enter", dialog->inputEntry(), Qt::Key_Enter, true},
      {"dialog", dialog.data(), Qt::Key_Return, false},
      {"result label", dialog->resultLabel(), Qt::Key_Return, false},
      {"Close button", dialog->closeButton(), Qt::Key_Return, false},
  };
  dialog->inputEntry()->setText(q("example.org"));
  for (const ReturnRow& row : rows) {
    SCOPED_TRACE(row.where);
    const std::size_t before = fake_.requestCount();
    const QString shown = dialog->resultLabel()->text();
    row.target->setFocus();
    dirtest::pressKey(row.target, row.key);
    ASSERT_TRUE(dialog && dialog->isVisible());
    if (row.runs) {
      EXPECT_EQ(dialog->resultLabel()->text(), q("Running tool..."));
      ASSERT_TRUE(waitUntil([&] { return dialog->executeButton()->isEnabled(); }));
      EXPECT_EQ(fake_.requestCount(), before + 1);
    } else {
      EXPECT_EQ(dialog->resultLabel()->text(), shown);
      EXPECT_TRUE(dialog->executeButton()->isEnabled());
      EXPECT_EQ(fake_.requestCount(), before);
    }
    EXPECT_FALSE(dialog->executeButton()->isDefault());
  }
}

TEST_F(ToolDialogTest, WithoutAClientExecuteExplainsAndStaysReady) {
  QPointer<ToolDialog> dialog = open(nullptr, makeTool("spf"));
  ASSERT_TRUE(dialog);
  dialog->inputEntry()->setText(q("example.org"));
  for (int press = 0; press < 2; ++press) {
    dialog->executeButton()->click();
    EXPECT_EQ(dialog->resultLabel()->text(),
              q("Execution failed: not connected to the service; check the API Endpoint in "
                "Settings and press Connect & Synchronize Catalog."));
    EXPECT_TRUE(dialog->executeButton()->isEnabled());
  }
  EXPECT_EQ(fake_.requestCount(), 0u);
}

}  // namespace
