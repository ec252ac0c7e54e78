#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <string_view>

namespace clientui {

// The badge of a check status, split so that the emoji can be drawn in the
// colour-emoji font: text() is the whole badge ("⚠️ WARN").
struct StatusBadge {
  QString emoji;  // the symbol, with U+FE0F where the badge has one
  QString word;   // "PASS", "FAIL", "WARN", "INFO" or "SKIP"

  QString text() const { return emoji + QLatin1Char(' ') + word; }
};

// Returns the badge of `status`: "pass", "fail", "warn" and "info" (exact,
// case-sensitive) have their own; every other text gets SKIP. Any thread.
StatusBadge statusBadge(std::string_view status);

// Returns `base` with the colour-emoji families first ("Noto Color Emoji" on
// Linux, "Segoe UI Emoji" on Windows). Only for text that is emoji alone:
// these families draw spaces and digits badly. Interface thread.
QFont emojiFont(const QFont& base);

// Returns `emoji` drawn in emojiFont(base) at `devicePixelRatio`, transparent
// around it. Drawn once per emoji, size and ratio, then cached: laying out
// emoji text makes the font engine decode its colour bitmap again for every
// label, which dominated the cost of a long findings list. Interface thread.
QPixmap emojiPixmap(const QString& emoji, const QFont& base, qreal devicePixelRatio);

}  // namespace clientui
