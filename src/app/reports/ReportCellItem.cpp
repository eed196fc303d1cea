/*
 * Gives report cells their sort order, display text and CSV text. Text cells compare through a
 * shared collator that ignores case and reads digit runs as numbers, or through a computed key
 * when that collator fails a probe. Yes/no and date cells keep the received text and derive from
 * it what they show.
 */
#include "app/reports/ReportCellItem.h"

#include "common/DateTime.h"

#include <QCollator>

#include <algorithm>

namespace VelLox::App {

namespace {

constexpr qsizetype s_shortestFormattedDate = 16;

const QCollator& standardCollator()
{
    static const QCollator collator = [] {
        QCollator made;
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return collator;
}

} // namespace

namespace StandardCompare {

bool collatorWorks()
{
    // Probed once, then kept for the whole run, so the sort order cannot switch between the two
    // methods halfway.
    static const bool works = standardCollator().compare(QStringLiteral("9"), QStringLiteral("10")) < 0 &&
                              standardCollator().compare(QStringLiteral("a"), QStringLiteral("B")) < 0 &&
                              standardCollator().compare(QStringLiteral("B"), QStringLiteral("c")) < 0;
    return works;
}

// Puts each digit run's length before its digits, so plain string comparison orders numbers by
// size: "9" becomes "19" and "10" becomes "210", which sorts later.
QString naturalKey(const QString& text)
{
    const QString folded = text.toCaseFolded();
    QString key;
    key.reserve(folded.size() + 8);
    for (qsizetype i = 0; i < folded.size();) {
        if (!folded.at(i).isDigit()) {
            key += folded.at(i++);
            continue;
        }
        qsizetype end = i;
        while (end < folded.size() && folded.at(end).isDigit())
            ++end;
        // Leading zeros are dropped, so "007" and "7" give the same key; the last digit always
        // stays, so "000" becomes "0".
        qsizetype start = i;
        while (start + 1 < end && folded.at(start) == u'0')
            ++start;
        // The run's length first, so that a longer number sorts after a shorter one.
        key += QChar(char16_t(0x30 + std::min<qsizetype>(end - start, 0xFF)));
        key += QStringView(folded).mid(start, end - start);
        i = end;
    }
    return key;
}

int compare(const QString& a, const QString& b)
{
    if (collatorWorks())
        return standardCollator().compare(a, b);
    return naturalKey(a).compare(naturalKey(b));
}

} // namespace StandardCompare

int StringCellItem::compare(const ReportCellItem& other) const
{
    return StandardCompare::compare(m_text, other.stringValue());
}

QString BoolCellItem::stringValue() const
{
    if (m_text == QStringLiteral("t"))
        return QStringLiteral("   \u2713");
    if (m_text == QStringLiteral("f"))
        return QStringLiteral("   \u2A2F");
    return m_text;
}

int BoolCellItem::compare(const ReportCellItem& other) const
{
    // Compares the shown marks, so true (U+2713) sorts before false (U+2A2F).
    return stringValue().compare(other.stringValue());
}

QString BoolCellItem::csvValue() const
{
    // Everything but "t", an empty text included, is exported as "false".
    return m_text == QStringLiteral("t") ? QStringLiteral("true") : QStringLiteral("false");
}

DateTimeCellItem::DateTimeCellItem(QString text, bool showAsReceived) : m_datetime(std::move(text))
{
    if (showAsReceived || m_datetime.size() < s_shortestFormattedDate)
        m_displayValue = m_datetime;
    else
        m_displayValue = QString::fromStdString(datetimeForDisplayFromString(m_datetime.toStdString()));
}

int DateTimeCellItem::compare(const ReportCellItem& other) const
{
    // Two date cells compare by received text, so display formatting does not affect their order.
    if (const auto* date = dynamic_cast<const DateTimeCellItem*>(&other))
        return m_datetime.compare(date->m_datetime);
    return m_displayValue.compare(other.stringValue());
}

} // namespace VelLox::App
