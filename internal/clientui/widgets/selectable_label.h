#pragma once

#include <QLabel>
#include <QString>

namespace clientui {

// A plain-text label with leading alignment whose text can be selected and
// copied with the mouse and the keyboard, as makeSelectable makes it. Unless
// it wraps, it measures itself as a plain label does, and draws itself so
// while nothing in it is selected and it has no focus. A selectable QLabel lays its text out in a
// text document for every size hint, several times the cost of a plain one, which a list of a
// thousand cards pays on every rebuild; the document is used here only where
// a selection or a cursor has to be drawn. Interface thread.
class SelectableLabel : public QLabel {
  Q_OBJECT

 public:
  explicit SelectableLabel(const QString& text = QString(), QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // What a label would draw in without selection: contents less margin
  // and indent.
  QRect textRect() const;
  int alignmentShown() const;
  // Whether the text document has to draw: a selection, a cursor, or text
  // that wraps.
  bool needsDocument() const;
  QSize measure() const;

  // The last size measured and the text and indent it was measured for; a
  // change of font, style or margins forgets it.
  mutable QSize measured_;
  mutable QString measuredText_;
  mutable int measuredIndent_ = 0;
};

}  // namespace clientui
