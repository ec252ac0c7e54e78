#pragma once

#include "client/records.h"

class QWidget;

namespace clientui {

// Replaces the children of `box` (a vertical box container) with the summary
// line, a separator and one check card per result; with the single label
// "No report findings available." when `report` is null. Interface thread.
void renderReportFindings(QWidget* box, const client::ReportDetail* report);

}  // namespace clientui
