#include "clientui/problem_filter.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

#include "client/records.h"
#include "clientui/widgets/card.h"
#include "protocol/words.h"

namespace clientui {

namespace {

namespace cs = protocol::check_status;

bool isProblem(const std::string& status) { return status == cs::kFail || status == cs::kWarn; }
bool isQuiet(const std::string& status) { return status == cs::kPass || status == cs::kInfo; }

// The check cards of the box, in layout order.
std::vector<Card*> cardsOf(QWidget* box) {
  std::vector<Card*> out;
  QLayout* layout = box->layout();
  for (int i = 0; layout && i < layout->count(); ++i) {
    if (auto* card = qobject_cast<Card*>(layout->itemAt(i)->widget())) out.push_back(card);
  }
  return out;
}

}  // namespace

QString ProblemFilter::noteText(int hidden) {
  return QString::number(hidden) + (hidden == 1
                                        ? QStringLiteral(" passed or informational check hidden")
                                        : QStringLiteral(" passed or informational checks hidden"));
}

ProblemFilter::ProblemFilter(QWidget* box, QScrollArea* scroll, QLabel* note, QWidget* host)
    : QObject(host), box_(box), scroll_(scroll), note_(note) {
  only_ = new QAction(QStringLiteral("Show problems only"), this);
  only_->setCheckable(true);
  only_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  connect(only_, &QAction::toggled, this, [this] { apply(); });
  next_ = new QAction(QStringLiteral("Next problem"), this);
  next_->setShortcut(QKeySequence(Qt::Key_F8));
  connect(next_, &QAction::triggered, this, [this] { move(1); });
  previous_ = new QAction(QStringLiteral("Previous problem"), this);
  previous_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
  connect(previous_, &QAction::triggered, this, [this] { move(-1); });
  for (QAction* a : {only_, next_, previous_}) host->addAction(a);
  note_->hide();
}

void ProblemFilter::reportShown(const client::ReportDetail* report) {
  statuses_.clear();
  if (report) {
    for (const auto& check : report->Checks) statuses_.push_back(check.Status);
  }
  apply();
}

void ProblemFilter::apply() {
  const std::vector<Card*> cards = cardsOf(box_);
  int hidden = 0;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const bool hide = only_->isChecked() && i < statuses_.size() && isQuiet(statuses_[i]);
    cards[i]->setVisible(!hide);
    hidden += hide;
  }
  note_->setText(noteText(hidden));
  note_->setVisible(only_->isChecked() && !cards.empty());
  box_->layout()->activate();
}

void ProblemFilter::move(int step) {
  const std::vector<Card*> cards = cardsOf(box_);
  const auto n = static_cast<int>(std::min(cards.size(), statuses_.size()));
  if (n == 0) return;
  // From the card that holds the focus, or from before the first (after the last).
  int at = step > 0 ? -1 : n;
  QWidget* focused = QApplication::focusWidget();
  for (int i = 0; i < n && focused; ++i) {
    if (cards[static_cast<std::size_t>(i)] == focused ||
        cards[static_cast<std::size_t>(i)]->isAncestorOf(focused)) {
      at = i;
      break;
    }
  }
  for (int k = 1; k <= n; ++k) {
    const int i = ((at + step * k) % n + n) % n;
    const auto index = static_cast<std::size_t>(i);
    if (!isProblem(statuses_[index]) || cards[index]->isHidden()) continue;
    cards[index]->setFocus(Qt::OtherFocusReason);
    scroll_->ensureWidgetVisible(cards[index]);
    return;
  }
}

}  // namespace clientui
