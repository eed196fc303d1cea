#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace VelLox::App {

class FieldValueProtocol;

// One condition of a mail-import rule: message field, comparator and value, with buttons that ask the
// owner to add a row or remove this one. The value is a text, or a day for the field "date sent". The
// view is built on its first use from the values given before. Main thread.
class FieldValueController : public QObject
{
    Q_OBJECT

public:
    static const QString& dateSentField();
    static const QStringList& textComparators();
    static const QStringList& dateComparators();

    explicit FieldValueController(QObject* parent = nullptr);
    ~FieldValueController() override;

    // The fields offered by every row built afterwards (process-wide).
    static void fvcSetFields(const QStringList& fields);
    static const QStringList& fvcFields();

    // Shown when the view is built; afterwards stored only.
    void setField(const std::optional<QString>& field, const std::optional<QString>& comparator,
                  const std::optional<QString>& value);
    // Not owned; it outlives the row.
    void setCalledFrom(FieldValueProtocol* owner) { m_calledFrom = owner; }
    FieldValueProtocol* calledFrom() const { return m_calledFrom; }
    void setEnabled(bool enabled);
    void refresh();

    // Built on first use; the caller places it and owns it from then on.
    QWidget* view();

    QString field() const;
    QString comparator() const;
    // The text as typed, or the picker's day as "yyyy-MM-dd".
    QString value() const;
    bool isDateMode() const;

    QComboBox* fvcField() const { return m_fvcField; }
    QComboBox* fvcComparator() const { return m_fvcComparator; }
    QLineEdit* fvcMatchesValue() const { return m_fvcMatchesValue; }
    QDateEdit* fvcMatchesDate() const { return m_fvcMatchesDate; }
    QPushButton* addButton() const { return m_addButton; }
    QPushButton* removeButton() const { return m_removeButton; }

    void onChangeField();
    void onAddPattern();
    void onRemovePattern();

private:
    void loadView();
    static void selectOrAdd(QComboBox* box, const QString& title);
    void setComparators(const QStringList& titles);

    QPointer<QWidget> m_view;
    bool m_loaded = false;
    QPointer<QComboBox> m_fvcField;
    QPointer<QComboBox> m_fvcComparator;
    QPointer<QLineEdit> m_fvcMatchesValue;
    QPointer<QDateEdit> m_fvcMatchesDate;
    QPointer<QPushButton> m_addButton;
    QPointer<QPushButton> m_removeButton;
    std::optional<QString> m_originalField;
    std::optional<QString> m_originalComparator;
    std::optional<QString> m_originalValue;
    bool m_originalEnabled = false;
    FieldValueProtocol* m_calledFrom = nullptr;
};

} // namespace VelLox::App
