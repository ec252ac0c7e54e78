#include "clientui/findings_view.h"

namespace clientui {

// Placeholder until the findings view lands.
void renderReportFindings(QWidget*, const client::ReportDetail*) {}

}  // namespace clientui
