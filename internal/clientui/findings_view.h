#pragma once

#include "client/records.h"

class QWidget;

namespace clientui {

// Replaces the children of `box` (a widget with a QVBoxLayout) with the
// summary line, a separator and one check card per result, in list order;
// with the single label "No report findings available." when `report` is
// null. Evidence that cannot be displayed leaves its label empty. Never
// fails. Interface thread.
void renderReportFindings(QWidget* box, const client::ReportDetail* report);

}  // namespace clientui
