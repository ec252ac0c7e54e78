#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace clientui {

// An accordion: a column of items, each a header button over a detail
// widget that the header opens and closes. Items start closed and open and
// close independently. A header is operated by mouse, or by Space, Enter or
// Return while it has the focus. Titles are plain text. Interface thread.
class Accordion : public QWidget {
  Q_OBJECT

 public:
  explicit Accordion(QWidget* parent = nullptr);

  // Appends a closed item and returns its index. Takes ownership of `detail`.
  int addItem(const QString& title, QWidget* detail);

  int count() const { return static_cast<int>(items_.size()); }
  QString itemTitle(int index) const;
  QWidget* detail(int index) const;
  QToolButton* header(int index) const;
  bool isOpen(int index) const;
  void setOpen(int index, bool open);

 signals:
  void itemToggled(int index, bool open);

 private:
  struct Item {
    QString title;
    QToolButton* header = nullptr;
    QWidget* detail = nullptr;
  };
  std::vector<Item> items_;
  QVBoxLayout* layout_ = nullptr;
};

}  // namespace clientui
