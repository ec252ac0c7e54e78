#include "clientui/audit_progress_bar.h"

#include <algorithm>
#include <cmath>

namespace clientui {

AuditProgressBar::AuditProgressBar(QWidget* parent) : QProgressBar(parent) {
  setOrientation(Qt::Horizontal);
  setRange(0, kSteps);
  setValue(0);
}

void AuditProgressBar::setRealValue(double value) {
  real_ = value;
  // QProgressBar ignores a value outside its range, so 150 % must be clamped.
  const double steps = std::clamp(value, 0.0, 1.0) * kSteps;
  setValue(static_cast<int>(std::lround(steps)));
}

}  // namespace clientui
