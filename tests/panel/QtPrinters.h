/*
 * GoogleTest calls these PrintTo overloads when a check on one of these Qt values fails, so the
 * message shows quoted text, a joined list, a colour name, a point or a size.
 */
#pragma once
// Readable failure messages for Qt values in GoogleTest checks.

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) { *out << '[' << list.join(", ").toStdString() << ']'; }
inline void PrintTo(const QColor& color, std::ostream* out) {
    *out << (color.isValid() ? color.name().toStdString() : std::string("(no colour)"));
}
inline void PrintTo(const QPoint& point, std::ostream* out) { *out << '(' << point.x() << ", " << point.y() << ')'; }
inline void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << 'x' << size.height(); }
