#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace clientui {

// A single-line entry whose text is masked, with a reveal toggle (an eye
// icon drawn by the program) beside it.
class PasswordEntry : public QWidget {
  Q_OBJECT

 public:
  explicit PasswordEntry(QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  void setPlaceholderText(const QString& text);
  QString placeholderText() const;
  bool revealed() const;

  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* revealButton() const { return reveal_; }

 private:
  QLineEdit* edit_ = nullptr;
  QToolButton* reveal_ = nullptr;
};

}  // namespace clientui
