#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace clientui {

// A card: a bold, larger title, a subtitle under it and a content widget
// below; no image. Title and subtitle are plain text, never rich text, and
// can be selected and copied. Optionally the title starts with an emoji
// drawn from the colour-emoji font (setTitleEmoji); title() still returns
// the whole title.
//
// The card is a Tab stop with a focus frame; Ctrl+C while it has the focus
// copies plainText(). Screen readers find it as a group named by its title.
class Card : public QFrame {
  Q_OBJECT

 public:
  // Takes ownership of `content`.
  Card(const QString& title, const QString& subtitle, QWidget* content, QWidget* parent = nullptr);

  // Draws the leading `emoji` of the title as a picture from the colour-emoji
  // font, in front of the rest of the title in the title font. Does nothing
  // when the title does not start with `emoji`. Interface thread.
  void setTitleEmoji(const QString& emoji);

  // The whole title, emoji included, exactly as given.
  QString title() const;
  QString subtitle() const;
  QWidget* content() const { return content_; }
  // The title's label: its text is the title after the emoji, its accessible
  // name the whole title.
  QLabel* titleLabel() const { return titleLabel_; }
  QLabel* subtitleLabel() const { return subtitleLabel_; }
  // The emoji that setTitleEmoji split off, or empty.
  QString titleEmoji() const { return emoji_; }

  // The card as text: the title, the subtitle and the text of every label
  // in the content, in that order, one per line, empty ones left out.
  QString plainText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

  QLabel* titleLabel_ = nullptr;
  QLabel* subtitleLabel_ = nullptr;
  QWidget* content_ = nullptr;
  QString emoji_;
};

}  // namespace clientui
