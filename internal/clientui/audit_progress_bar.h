#pragma once

#include <QProgressBar>

namespace clientui {

// The audit's progress bar: a real value where 1.0 is full. Qt's bar counts
// in integers, so it runs over 0..kSteps; values above 1.0 are kept as given
// and drawn full. Interface thread.
class AuditProgressBar : public QProgressBar {
  Q_OBJECT
  Q_PROPERTY(double realValue READ realValue WRITE setRealValue)

 public:
  static constexpr int kSteps = 1000;

  explicit AuditProgressBar(QWidget* parent = nullptr);

  double realValue() const { return real_; }
  // Sets the value and redraws the bar as Qt sees fit.
  void setRealValue(double value);

 private:
  double real_ = 0.0;
};

}  // namespace clientui
