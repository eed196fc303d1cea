#pragma once

#include "platform/Services.h"

#include <QWidget>

class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

namespace VelLox::App {

// The personal merge values of the preferences window: a table of merge-tag name and text over the
// shared values in memory, add and remove, and Apply and Revert. Edits stay in memory until Apply writes
// the user's ".Preferences.xml" and uploads it. Main thread.
class PersonalValuesPage : public QWidget
{
    Q_OBJECT

public:
    explicit PersonalValuesPage(const Platform::Services& services, QWidget* parent = nullptr);

    // Enables the table while a server is connected, reads the values (from the file when nothing is
    // loaded) and fills the table.
    void setupMyValues();
    // The question shown before a disconnect; empty when nothing waits for Apply.
    QString warningOnDisconnect() const;

    // Segment 0 adds (through the tag picker over the "MERGE:/" tags), any other removes the selected rows.
    void onClickAddOrRemoveMyValues(int segment);
    void onMyValuesApply();
    void onMyValuesRevert();

    // Row height in the table for a value: the lines it needs, at most `maxLines`.
    static int rowHeightForValue(const QString& value, int maxLines);

    QTableWidget* table() const { return m_table; }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* removeButton() const { return m_removeButton; }
    QPushButton* applyButton() const { return m_applyButton; }
    QPushButton* revertButton() const { return m_revertButton; }

Q_SIGNALS:
    // The tag picker ended; the window sets its controls up again.
    void pickerEnded();

private:
    void reloadTable();
    void setEdited(bool edited);
    void onItemChanged(QTableWidgetItem* item);
    void popupMessage(const QString& message);

    Platform::Services m_services;
    QTableWidget* m_table = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_removeButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_revertButton = nullptr;
    bool m_reloading = false;
};

} // namespace VelLox::App
