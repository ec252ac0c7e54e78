#include "clientui/widgets/password_entry.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>

namespace {

using clientui::PasswordEntry;

QImage iconImage(const QToolButton* button) {
  return button->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 128;
  return n;
}

TEST(PasswordEntry, RevealToggleUnmasksAndMasksAgain) {
  PasswordEntry entry;
  entry.setText(QStringLiteral("s3cret"));
  QLineEdit* edit = entry.lineEdit();
  QToolButton* toggle = entry.revealButton();
  ASSERT_NE(toggle, nullptr);

  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(entry.revealed());
  EXPECT_NE(edit->displayText(), QStringLiteral("s3cret"));

  toggle->click();
  EXPECT_TRUE(entry.revealed());
  EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(edit->displayText(), QStringLiteral("s3cret"));

  toggle->click();
  EXPECT_FALSE(entry.revealed());
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(entry.text(), QStringLiteral("s3cret")) << "toggling never touches the text";
}

// No icon theme provides an eye on a fresh machine: both states must show a
// drawn icon, and the two must differ (open eye, struck-through eye).
TEST(PasswordEntry, DrawsItsOwnEyeInBothStates) {
  PasswordEntry entry;
  QToolButton* toggle = entry.revealButton();
  const QImage masked = iconImage(toggle);
  toggle->click();
  const QImage revealed = iconImage(toggle);

  EXPECT_GT(opaquePixels(masked), 32);
  EXPECT_GT(opaquePixels(revealed), opaquePixels(masked)) << "the strike adds ink";
  EXPECT_NE(masked, revealed);
  // The strike runs corner to corner: the bottom-left area is blank on the
  // open eye and inked on the struck one.
  EXPECT_EQ(qAlpha(masked.pixel(6, 25)), 0);
  EXPECT_GT(qAlpha(revealed.pixel(6, 25)), 0);
}

}  // namespace
