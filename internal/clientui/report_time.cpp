#include "clientui/report_time.h"

#include "clientui/text.h"

namespace clientui {

QString reportTimeText(const wire::Time& time) {
  if (time.IsZero()) return {};
  // Format() writes RFC 3339 in UTC with nanoseconds: the seconds are enough here.
  std::string text = time.Format();
  const std::size_t dot = text.find('.');
  if (dot != std::string::npos) text.erase(dot, text.size() - 1 - dot);
  if (!text.empty() && text.back() == 'Z') text.pop_back();
  if (const std::size_t t = text.find('T'); t != std::string::npos) text[t] = ' ';
  return toQ(text) + QStringLiteral(" UTC");
}

}  // namespace clientui
