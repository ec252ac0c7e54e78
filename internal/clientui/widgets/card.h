#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace clientui {

// A card: a bold, larger title, a subtitle under it and a content widget
// below; no image. Title and subtitle are plain text, never rich text.
class Card : public QFrame {
  Q_OBJECT

 public:
  // Takes ownership of `content`.
  Card(const QString& title, const QString& subtitle, QWidget* content, QWidget* parent = nullptr);

  QString title() const;
  QString subtitle() const;
  QWidget* content() const { return content_; }

 protected:
  QLabel* titleLabel_ = nullptr;
  QLabel* subtitleLabel_ = nullptr;
  QWidget* content_ = nullptr;
};

}  // namespace clientui
