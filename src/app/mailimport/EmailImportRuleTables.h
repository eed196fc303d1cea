#pragma once

#include "app/mailimport/EmailImportXml.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QMimeData;
class QPushButton;
class QTableWidget;

namespace VelLox::App {

class EmailImportManager;
class EmailImportRuleEditor;

// What the e-mail import window's five plain tables show, read from the configuration XML whenever a cell
// is drawn: the rules of the selected mailbox or rule set (goto colouring, row heights by conditions, tool
// tips, Edit/View buttons), the schedules and their details, the known mailboxes and the file-by
// definitions. Also the reordering of rules by dragging and the adding and deleting of file-by definitions.
// Main thread.
class EmailImportRuleTables : public QObject
{
    Q_OBJECT

public:
    using Element = EmailImportXml::Element;

    EmailImportRuleTables(EmailImportManager& manager, EmailImportRuleEditor& editor);
    ~EmailImportRuleTables() override;

    // The private drag type that carries rule rows.
    static const QString& dragType();

    // The text of a cell: in the rules table by the column's title, elsewhere by its identifier.
    QString cellText(const QTableWidget* table, int row, int column) const;
    QString ruleCell(const Element* rule, const QString& columnTitle) const;
    // Whether the rule of that row is shown in red: a goto whose label no later rule carries.
    bool isRed(int row) const;
    int heightOfRow(const QTableWidget* table, int row) const;
    // Gives every row of the rules table its height.
    void applyRowHeights();
    QString toolTip(const QTableWidget* table, int row) const;
    // A column whose identifier is "Edit" or "View" shows a button in every row.
    static bool isButtonColumn(const QTableWidget* table, int column);
    static QString identifierOf(const QTableWidget* table, int column);

    // Dragging rules: the drag's data (null when no drag may start), and the drop at a row.
    QMimeData* writeRows(const QList<int>& rows) const;
    bool acceptDrop(const QMimeData* data, int row);
    static QList<int> rowsOf(const QMimeData* data);

    // The file-by definitions' add (0) and delete (other) control.
    void onAddOrDeleteFileBy(int segment);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setColumns(QTableWidget* table, const std::vector<std::pair<QString, QString>>& columns);
    QPushButton* addButton(QPushButton* beside, const char* name, const QString& title);
    std::vector<Element*> definitionsOf(const QTableWidget* table) const;
    int dropRowAt(const QPoint& position) const;

    EmailImportManager& m_manager;
    EmailImportRuleEditor& m_editor;
    QPointer<QTableWidget> m_rules;
    QPointer<QPushButton> m_ruleAddDelete;
    QPointer<QObject> m_rulesViewport;
    QPointer<QObject> m_ruleAddDeleteWatched;
    QPointer<QPushButton> m_addRule;
    QPointer<QPushButton> m_deleteRule;
    QPoint m_pressedAt;
    bool m_pressed = false;
};

} // namespace VelLox::App
