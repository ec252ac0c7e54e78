#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QScrollArea;
class QWidget;

namespace client {
struct ReportDetail;
}

namespace clientui {

class Card;

// Problems first, beside the findings view: "Show problems only" (checkable,
// Ctrl+P) hides the cards of passed and informational checks and says on
// the note label how many it hides; "Next problem" (F8) and "Previous
// problem" (Shift+F8) move the focus to the next or previous card of a
// failed or warned check, wrapping around, and scroll it into view. The
// cards keep their order; nothing is hidden while the action is off.
// Cards are matched to the report's checks by position: the findings view
// builds one card per check, in list order. Interface thread.
class ProblemFilter : public QObject {
  Q_OBJECT

 public:
  // Watches `box` (the findings box) inside `scroll`; `note` is the label
  // that says how many cards are hidden (hidden while nothing is); the
  // actions are shortcuts of `host` while it is shown.
  ProblemFilter(QWidget* box, QScrollArea* scroll, QLabel* note, QWidget* host);

  // After the findings box shows `report` (or nothing: null): applies the
  // filter to its new cards.
  void reportShown(const client::ReportDetail* report);

  QAction* problemsOnlyAction() const { return only_; }
  QAction* nextAction() const { return next_; }
  QAction* previousAction() const { return previous_; }

  // The note's text for `hidden` cards: "3 passed or informational checks
  // hidden", "1 passed or informational check hidden".
  static QString noteText(int hidden);

 private:
  void apply();
  void move(int step);

  QWidget* box_;
  QScrollArea* scroll_;
  QLabel* note_;
  QAction* only_ = nullptr;
  QAction* next_ = nullptr;
  QAction* previous_ = nullptr;
  // The check status of each card, in card order, of the report shown.
  std::vector<std::string> statuses_;
};

}  // namespace clientui
