#include "clientui/widgets/accordion.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QToolButton>
#include <memory>

#include "clientui/widgets/card.h"

namespace {

// A key pressed and released on `target`, as the keyboard delivers it.
void keyClick(QWidget* target, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

class AccordionTest : public ::testing::Test {
 protected:
  AccordionTest() : accordion_(std::make_unique<clientui::Accordion>()) {
    detail_ = new QLabel(QStringLiteral("detail"));
    accordion_->addItem(QStringLiteral("Raw Evidence & Metadata"), detail_);
    accordion_->show();
  }

  QToolButton* header() const { return accordion_->header(0); }

  std::unique_ptr<clientui::Accordion> accordion_;
  QLabel* detail_ = nullptr;
};

TEST_F(AccordionTest, StartsClosedAndAClickOpensThenCloses) {
  EXPECT_FALSE(accordion_->isOpen(0));
  EXPECT_FALSE(detail_->isVisible());
  int toggled = 0;
  QObject::connect(accordion_.get(), &clientui::Accordion::itemToggled, accordion_.get(),
                   [&toggled](int index, bool) { toggled += index == 0 ? 1 : 100; });

  header()->click();
  EXPECT_TRUE(accordion_->isOpen(0));
  EXPECT_TRUE(detail_->isVisible());
  EXPECT_EQ(header()->arrowType(), Qt::DownArrow);

  header()->click();
  EXPECT_FALSE(accordion_->isOpen(0));
  EXPECT_FALSE(detail_->isVisible());
  EXPECT_EQ(header()->arrowType(), Qt::RightArrow);
  EXPECT_EQ(toggled, 2);
}

class AccordionKeyTest : public AccordionTest, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(AccordionKeyTest, FocusedHeaderTogglesByKey) {
  accordion_->activateWindow();
  header()->setFocus();
  ASSERT_TRUE(header()->focusPolicy() & Qt::TabFocus) << "the header must be reachable by Tab";

  keyClick(header(), GetParam());
  EXPECT_TRUE(accordion_->isOpen(0));
  EXPECT_TRUE(detail_->isVisible());
  keyClick(header(), GetParam());
  EXPECT_FALSE(accordion_->isOpen(0));
  EXPECT_FALSE(detail_->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Keys, AccordionKeyTest,
                         ::testing::Values(Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter));

TEST_F(AccordionTest, AmpersandInTitleIsShownAsItselfNotAsAShortcut) {
  EXPECT_EQ(accordion_->itemTitle(0), QStringLiteral("Raw Evidence & Metadata"));
  EXPECT_EQ(header()->accessibleName(), QStringLiteral("Raw Evidence & Metadata"));
  // A single '&' would hide itself and bind Alt+Space to the header.
  EXPECT_TRUE(QKeySequence::mnemonic(header()->text()).isEmpty());
}

TEST_F(AccordionTest, ItemsOpenIndependentlyAndSetOpenDrivesTheHeader) {
  auto* second = new QLabel(QStringLiteral("second"));
  EXPECT_EQ(accordion_->addItem(QStringLiteral("Two"), second), 1);
  accordion_->setOpen(1, true);
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(accordion_->header(1)->isChecked());
  EXPECT_FALSE(detail_->isVisible());
  accordion_->setOpen(0, true);
  EXPECT_TRUE(detail_->isVisible());
  EXPECT_TRUE(second->isVisible());
}

// The card keeps the lead's interface: title(), subtitle() and content().
TEST(CardTest, PlainCardAndEmojiCardKeepTheirWholeTitle) {
  auto* content = new QLabel(QStringLiteral("body"));
  clientui::Card plain(QStringLiteral("<b>AT&T</b>"), QStringLiteral("sub"), content);
  EXPECT_EQ(plain.title(), QStringLiteral("<b>AT&T</b>"));
  EXPECT_EQ(plain.subtitle(), QStringLiteral("sub"));
  EXPECT_EQ(plain.content(), content);
  EXPECT_TRUE(plain.titleEmoji().isEmpty());

  const QString title = QString::fromUtf8("\u26a0\ufe0f WARN [mail] dkim (3ms)");
  clientui::Card badged(title, QStringLiteral("sub"), nullptr);
  badged.setTitleEmoji(QString::fromUtf8("\u26a0\ufe0f"));
  EXPECT_EQ(badged.title(), title);
  EXPECT_EQ(badged.titleEmoji(), QString::fromUtf8("\u26a0\ufe0f"));
  EXPECT_EQ(badged.titleLabel()->text(), QStringLiteral(" WARN [mail] dkim (3ms)"));
  EXPECT_EQ(badged.titleLabel()->accessibleName(), title);

  // An emoji that does not open the title changes nothing.
  clientui::Card other(QStringLiteral("x"), QString(), nullptr);
  other.setTitleEmoji(QString::fromUtf8("\u2705"));
  EXPECT_EQ(other.title(), QStringLiteral("x"));
  EXPECT_TRUE(other.titleEmoji().isEmpty());
}

}  // namespace
