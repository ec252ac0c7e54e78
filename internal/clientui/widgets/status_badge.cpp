#include "clientui/widgets/status_badge.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStringList>
#include <cmath>

#include "protocol/words.h"

namespace clientui {

StatusBadge statusBadge(std::string_view status) {
  namespace words = protocol::check_status;
  if (status == words::kPass) return {QStringLiteral(u"\u2705"), QStringLiteral("PASS")};
  if (status == words::kFail) return {QStringLiteral(u"\u274C"), QStringLiteral("FAIL")};
  if (status == words::kWarn) return {QStringLiteral(u"\u26A0\uFE0F"), QStringLiteral("WARN")};
  if (status == words::kInfo) return {QStringLiteral(u"\u2139\uFE0F"), QStringLiteral("INFO")};
  return {QStringLiteral(u"\u23ED\uFE0F"), QStringLiteral("SKIP")};
}

QFont emojiFont(const QFont& base) {
  QFont font = base;
  // The default font has its own monochrome U+26A0 and U+2139 and Qt ignores
  // U+FE0F, so the colour families must come before it.
  QStringList families{QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji")};
  families.append(base.families().isEmpty() ? QStringList{base.family()} : base.families());
  font.setFamilies(families);
  return font;
}

QPixmap emojiPixmap(const QString& emoji, const QFont& base, qreal devicePixelRatio) {
  static QHash<QString, QPixmap> cache;
  const QString key =
      emoji + QLatin1Char('|') + base.key() + QLatin1Char('|') + QString::number(devicePixelRatio);
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;

  const QFont font = emojiFont(base);
  const QFontMetricsF metrics(font);
  const QSizeF size(std::ceil(metrics.horizontalAdvance(emoji)), std::ceil(metrics.height()));
  QPixmap pixmap((size * devicePixelRatio).toSize());
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setFont(font);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter, emoji);
  }
  cache.insert(key, pixmap);
  return pixmap;
}

}  // namespace clientui
