#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cstddef>

#include "directory_test_shell.h"
#include "support/qt_wait.h"

namespace {

using dirtest::TestShell;
using dirtest::tool;

const QString kNoMatch = QStringLiteral("No catalog entries loaded or no matches found.");

std::vector<catalog::Tool> sampleCatalog() {
  return {
      tool("dns-lookup", "DNS Lookup", "DNS", "Resolve the records of a domain", "native",
           "implemented"),
      tool("spf", "SPF Check", "Email", "Validate a sender policy", "ported", "local-utility"),
      tool("whois", "Whois", "Registry",
           "Look up the \xC3\xA9"
           "cole registration",
           "vendor-api", "planned"),
      tool("mac-oui", "MAC Vendor", "Reference", "Find the maker of a network card", "curated",
           "Implemented"),
  };
}

class DirectoryFilter : public ::testing::Test {
 protected:
  void SetUp() override { t_.shell.loadedCatalog = sampleCatalog(); }

  // Only the no-match label, and nothing left over from an earlier run.
  void expectNoMatchOnly() {
    const auto listed = t_.listed();
    ASSERT_EQ(listed.size(), 1u);
    auto* label = qobject_cast<QLabel*>(listed.front());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), kNoMatch);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(t_.shell.toolListBox->findChildren<clientui::ToolCard*>().isEmpty());
  }

  TestShell t_;
};

struct QueryRow {
  const char* what;
  const char* query;  // UTF-8, as typed
  QStringList expected;
};

TEST_F(DirectoryFilter, QueryRules) {
  const QStringList all{"DNS Lookup", "SPF Check", "Whois", "MAC Vendor"};
  const QueryRow rows[] = {
      {"empty query lists all, catalog order", "", all},
      {"spaces only lists all", " \t ", all},
      {"Unicode white space only lists all", "\xE3\x80\x80\xC2\xA0", all},
      {"capitals against mixed case", "DNS LOOKUP", {"DNS Lookup"}},
      {"lower case query against capitals in the name", "mac vendor", {"MAC Vendor"}},
      {"category is searched", "registry", {"Whois"}},
      {"purpose is searched", "SENDER POLICY", {"SPF Check"}},
      {"surrounding white space is trimmed", "\xE3\x80\x80  whois\t", {"Whois"}},
      {"accented capitals by Unicode case mapping",
       "\xC3\x89"
       "COLE",
       {"Whois"}},
      {"name end, one space, category start", "lookup dns", {"DNS Lookup"}},
      {"category end, one space, purpose start", "email validate", {"SPF Check"}},
      {"two spaces do not match the joining space", "lookup  dns", {}},
      {"inner white space stays as typed", "lookup\tdns", {}},
      {"provenance is not searched", "curated", {}},
      {"availability is not searched", "planned", {}},
      {"ID is not searched", "mac-oui", {}},
      {"query is one run, not words", "check spf", {}},
      {"substring inside a word", "ecor", {"DNS Lookup"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    t_.filter(QString::fromUtf8(row.query));
    EXPECT_EQ(t_.cardTitles(), row.expected);
    if (row.expected.isEmpty()) expectNoMatchOnly();
  }
}

TEST_F(DirectoryFilter, TypingInTheSearchFieldRefilters) {
  t_.shell.toolSearch->setText(QStringLiteral("WHO"));
  EXPECT_EQ(t_.cardTitles(), QStringList{"Whois"});
  t_.shell.toolSearch->setText(QStringLiteral("nothing like it"));
  expectNoMatchOnly();
  t_.shell.toolSearch->clear();
  EXPECT_EQ(t_.cardTitles().size(), 4);
}

// The filter rebuilds the list out of sight; on screen it must show again.
TEST_F(DirectoryFilter, TypingWhileTheListIsOnScreenKeepsItShown) {
  t_.window->show();
  QWidget* box = t_.shell.toolListBox;
  ASSERT_TRUE(box->isVisible());
  const struct {
    const char* typed;
    std::size_t listed;
  } rows[] = {{"spf", 1}, {"nothing like it", 1}, {"", 4}, {"e", 4}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    t_.shell.toolSearch->setText(QString::fromUtf8(row.typed));
    ASSERT_TRUE(box->isVisible());
    const auto listed = t_.listed();
    EXPECT_EQ(listed.size(), row.listed);
    EXPECT_TRUE(testsupport::waitUntil([&] {
      return std::all_of(listed.begin(), listed.end(), [](QWidget* w) { return w->isVisible(); });
    }));
  }
}

TEST_F(DirectoryFilter, EmptyCatalogShowsOnlyTheNoMatchLabel) {
  t_.shell.loadedCatalog.clear();
  for (const char* query : {"", "dns", "   "}) {
    SCOPED_TRACE(query);
    t_.filter(QString::fromUtf8(query));
    expectNoMatchOnly();
  }
}

TEST_F(DirectoryFilter, EveryRunReplacesAllEarlierWidgets) {
  t_.filter(QString());
  QPointer<clientui::ToolCard> old = t_.cards().front();
  t_.filter(QString());  // same text: still a fresh set of cards
  EXPECT_TRUE(old.isNull());
  EXPECT_EQ(t_.cards().size(), 4u);
  EXPECT_EQ(t_.shell.toolListBox->findChildren<clientui::ToolCard*>().size(), 4);

  t_.filter(QStringLiteral("zzz"));
  t_.filter(QStringLiteral("spf"));
  EXPECT_EQ(t_.listed().size(), 1u);  // the no-match label went with its run
  EXPECT_TRUE(
      t_.shell.toolListBox->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
}

TEST_F(DirectoryFilter, CardsCopyTheirToolAndOnlyLaunchableOnesHaveAButton) {
  t_.filter(QString());
  const auto cards = t_.cards();
  ASSERT_EQ(cards.size(), 4u);
  const bool launchable[] = {true, true, false, false};
  for (std::size_t i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(cards[i]->tool(), t_.shell.loadedCatalog[i]);
    EXPECT_EQ(cards[i]->launchButton() != nullptr, launchable[i]) << i;
  }
  // A later catalog does not change what an existing card holds.
  const catalog::Tool before = cards[0]->tool();
  t_.shell.loadedCatalog = {tool("x", "X", "Y", "Z", "p", "implemented")};
  EXPECT_EQ(cards[0]->tool(), before);
}

}  // namespace
