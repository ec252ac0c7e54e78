#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "directory_test_shell.h"

namespace {

using dirtest::TestShell;
using dirtest::tool;

struct CardRow {
  const char* availability;  // UTF-8
  const char* subtitle;      // UTF-8, whole
  bool launchable;
};

// Launchable means exactly one of two words; the subtitle always shows the
// value upper-cased by the one-to-one mapping.
TEST(DirectoryCards, AvailabilityDecidesButtonAndSubtitle) {
  const CardRow rows[] = {
      {"implemented", "[IMPLEMENTED] DNS \xC2\xB7 native", true},
      {"local-utility", "[LOCAL-UTILITY] DNS \xC2\xB7 native", true},
      {"Implemented", "[IMPLEMENTED] DNS \xC2\xB7 native", false},
      {"LOCAL-UTILITY", "[LOCAL-UTILITY] DNS \xC2\xB7 native", false},
      {"implemented ", "[IMPLEMENTED ] DNS \xC2\xB7 native", false},
      {"local_utility", "[LOCAL_UTILITY] DNS \xC2\xB7 native", false},
      {"planned", "[PLANNED] DNS \xC2\xB7 native", false},
      {"", "[] DNS \xC2\xB7 native", false},
      {"stra\xC3\x9F"
       "e",
       "[STRA\xC3\x9F"
       "E] DNS \xC2\xB7 native",
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.availability);
    TestShell t;
    t.shell.loadedCatalog = {
        tool("dns-lookup", "DNS Lookup", "DNS", "Resolve a name", "native", row.availability)};
    t.filter(QString());
    const auto cards = t.cards();
    ASSERT_EQ(cards.size(), 1u);
    clientui::ToolCard* card = cards.front();
    EXPECT_EQ(card->title(), QStringLiteral("DNS Lookup"));
    EXPECT_EQ(card->subtitle().toUtf8().toStdString(), row.subtitle);

    // Content: the purpose label, then the button when there is one.
    const auto parts =
        card->content()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(parts.size(), row.launchable ? 2 : 1);
    auto* purpose = qobject_cast<QLabel*>(parts[0]);
    ASSERT_NE(purpose, nullptr);
    EXPECT_EQ(purpose->text(), QStringLiteral("Resolve a name"));
    EXPECT_FALSE(purpose->wordWrap());
    if (row.launchable) {
      auto* button = qobject_cast<QPushButton*>(parts[1]);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button, card->launchButton());
      EXPECT_EQ(button->text(), QStringLiteral("Launch Tool"));
    } else {
      EXPECT_EQ(card->launchButton(), nullptr);
    }
  }
}

TEST(DirectoryCards, ServiceTextIsShownAsPlainText) {
  TestShell t;
  t.shell.loadedCatalog = {
      tool("x", "<b>Bold</b> & co", "<i>cat</i>", "a < b & c > d", "<br>", "implemented")};
  t.filter(QString());
  const auto cards = t.cards();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0]->title(), QStringLiteral("<b>Bold</b> & co"));
  EXPECT_EQ(cards[0]->subtitle(), QString::fromUtf8("[IMPLEMENTED] <i>cat</i> \xC2\xB7 <br>"));
  int shown = 0;
  for (QLabel* label : cards[0]->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;  // e.g. an unused picture label
    ++shown;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
  EXPECT_EQ(shown, 3);  // title, subtitle, purpose
}

}  // namespace
