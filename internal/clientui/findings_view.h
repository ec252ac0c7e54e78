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

// Removes and deletes every child of `box`'s layout; the box is left empty.
// Interface thread.
void clearBox(QWidget* box);

}  // namespace clientui
