#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

namespace VelLox::App {

// One value of a report table.
class ReportCellItem
{
public:
    virtual ~ReportCellItem() = default;

    virtual QVariant displayObject() const { return stringValue(); }
    virtual QString stringValue() const = 0;
    // Negative, zero or positive, against another item of the same column.
    virtual int compare(const ReportCellItem& other) const = 0;
    virtual QString csvValue() const = 0;
    // The text a sort orders by in a locale-aware way; items without one compare with `compare`.
    virtual bool collates() const { return false; }
};

using ReportCellItemPtr = std::shared_ptr<const ReportCellItem>;

// Text compared as people read it: case-insensitive, digit runs by their value.
class StringCellItem : public ReportCellItem
{
public:
    explicit StringCellItem(QString text) : m_text(std::move(text)) {}
    QString stringValue() const override { return m_text; }
    int compare(const ReportCellItem& other) const override;
    QString csvValue() const override { return m_text; }
    bool collates() const override { return true; }

private:
    QString m_text;
};

// "t" and "f" shown as a tick and a cross.
class BoolCellItem : public ReportCellItem
{
public:
    explicit BoolCellItem(QString text) : m_text(std::move(text)) {}
    QString stringValue() const override;
    int compare(const ReportCellItem& other) const override;
    QString csvValue() const override;

private:
    QString m_text;
};

// A date and time as received, shown in the display form unless the dates are to show as they come.
class DateTimeCellItem : public ReportCellItem
{
public:
    DateTimeCellItem(QString text, bool showAsReceived);
    QString stringValue() const override { return m_displayValue; }
    int compare(const ReportCellItem& other) const override;
    QString csvValue() const override { return m_datetime; }
    const QString& datetime() const { return m_datetime; }

private:
    QString m_datetime;
    QString m_displayValue;
};

// The localized standard comparison: case-insensitive, digit runs by their value. Where the system's
// collation does not offer that (the C locale), a natural order of the case-folded texts stands in.
namespace StandardCompare {
int compare(const QString& a, const QString& b);
// True when QCollator orders as asked in this process; otherwise naturalKey orders.
bool collatorWorks();
// A key whose plain comparison is the natural order: case folded, digit runs by their value.
QString naturalKey(const QString& text);
} // namespace StandardCompare

// One row of a report table: column identifier to item.
struct ReportRow
{
    QHash<QString, ReportCellItemPtr> values;

    ReportCellItemPtr valueForKey(const QString& key) const { return values.value(key); }
};

} // namespace VelLox::App
