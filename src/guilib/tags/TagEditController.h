#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/tags/TagEditRow.h"
#include "platform/Services.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace VelLox::Properties {
class PropPatchProperties;
}
namespace VelLox::DavClient {
class OrderedPropertyNameList;
}

namespace VelLox::Gui {

class DatePickerWithPopup;
class GuiDavClient;
class TagEditModel;
class TemplateMaintenancePopupController;

// Marks a tag whose values differ between the documents being edited; such a row is never written out.
extern const QString MULTIPLEVALUES;
extern const QString EMAILTEXT_TAG;

extern const QString TagEditNameColumnIdentifier;
extern const QString TagEditValueColumnIdentifier;
extern const QString TagEditValidateColumnIdentifier;
extern const QString TagIdentifier_name;
extern const QString TagIdentifier_stringValue;
extern const QString TagIdentifier_choiceValue;
extern const QString TagIdentifier_dateValue;
extern const QString TagIdentifier_validate;

// The table in which the user enters the tags of documents (run mode 0) or folders (run mode 1) before
// they are uploaded, checked in or made. Which tags a run offers, how rows are merged, validated and
// turned into a change set. The embedding dialog places the widget, sets the connection, run mode,
// notifier and folder, calls refresh, and at OK reads getProperties. Main thread.
class TagEditController : public QWidget
{
    Q_OBJECT

public:
    using Notifier = std::function<void(bool allValid)>;
    using Answers = QHash<QString, QString>;

    explicit TagEditController(const Platform::Services& services, QWidget* parent = nullptr);
    ~TagEditController() override;

    // Set-up.
    void setConnection(GuiDavClient* connection);
    void setCollection(const GuiDavObjectPtr& folder);
    void setRunMode(int mode);
    int runMode() const { return m_runMode; }
    void setupRunMode();
    // Told with the all-valid flag after every reload and every value change.
    void setNotifier(Notifier notifier) { m_notifier = std::move(notifier); }
    // The given map becomes the answers map itself, shared with the caller.
    void setPossibleOverrides(const std::shared_ptr<Answers>& answers) { m_previousAnswers = answers; }
    const std::shared_ptr<Answers>& previousAnswers() const { return m_previousAnswers; }
    void forgetPreviousAnswers();
    // What the objects being edited carry, by tag name: a carried value the definitions no longer accept
    // (a pick-list value renamed or deleted since) is kept as it is, not refused, and goes with the other
    // values, so that a change set that replaces them all keeps it.
    void setCarriedValues(const Answers& values);
    void addCarriedValue(const QString& tagName, const QString& value) { m_carriedValues.insert(tagName, value); }
    // Each row's value under its tag name, as refresh reads them.
    void rememberTheseAnswers();

    // Rows.
    void refresh();
    void setTags(const QStringList& tagNames);
    void addTag(const QString& tagName, const QString& value, bool mandatory);
    void mergeTag(const QString& tagName, const QString& value, bool mandatory);
    // Every value of one tag as a row of its own; the first may take the place of an empty or default row.
    void addTagValues(const QString& tagName, const QStringList& values, bool mandatory);
    void appendTag(const QString& tagName, const QString& value, bool mandatory);
    void removeAllTags();
    OCPropertyDefPtr findTag(const QString& tagName);
    bool isSupportedTag(const QString& tagName) const;
    bool isTagRelevant(const OCPropertyDef& definition) const;
    bool walkFileProperties(const PropertyDefArray& definitions, const QString& group, int depth);
    // The picker's validator: a tag not in the table yet, or one that may have several values.
    bool isValidProperty(const QString& tagName);
    const QList<OCPropertyDefPtr>& relevantTags() const;

    // Groups of numbered tags ("Client?" gives "Client1", "Client2", ...).
    void addGroup(const QStringList& groups, int maxGroups);
    // The highest n for which a row holds a template's tag with n in place of "?"; -1 when 1 to 9 all are.
    int getHighestGroupShown() const;
    void onAddOrDeleteGroup();
    void onAddTag();
    void onRowDeleteButton(const TagEditRowPtr& row);
    // A double click in the table only leaves a trace in the log.
    void doDoubleClick();

    void addRow(const TagEditRowPtr& row);
    void removeRow(const TagEditRowPtr& row);
    void removeRowKeepingSelection(const TagEditRowPtr& row);
    TagEditRowPtr createNewRow() const { return std::make_shared<TagEditRow>(); }
    TagEditRowPtr selectedRow() const;
    static QString propNameForRow(const TagEditRow& row);
    void reloadData();

    bool checkRowValidity(const TagEditRowPtr& row);
    bool areAllTagsValid();
    void notifyParentOfStatus();

    // Results.
    void getProperties(Properties::PropPatchProperties& properties) const;
    DavClient::OrderedPropertyNameList orderedProperties() const;
    void getPropertyDefArray(PropertyDefArray& definitions) const;
    PropertyDefArray propertyDefArray() const;

    // Multiple-document editing.
    void setMultipleValueTags(const QSet<QString>& tags) { m_multipleValueTags = tags; }
    const std::optional<QSet<QString>>& multipleValueTags() const { return m_multipleValueTags; }
    const std::optional<QSet<QString>>& changedTags() const { return m_changedTags; }
    const std::optional<QSet<QString>>& deletedTags() const { return m_deletedTags; }
    void createMultipleTagSets();
    void notePropertyChanged(const QString& tagName);
    void notePropertyDeleted(const QString& tagName);

    bool hasChanged() const { return m_hasChanged; }
    void setHasChanged(bool changed) { m_hasChanged = changed; }
    bool getAndResetHasChanged() { return std::exchange(m_hasChanged, false); }

    const QList<TagEditRowPtr>& tagRows() const;
    QTableView* tagTableView() const { return m_tagTableView; }
    TagEditModel* model() const { return m_model; }
    QPushButton* addGroupControl() const { return m_addGroupControl; }
    QPushButton* addTagButton() const { return m_addTagButton; }
    // The picker used to add tags; null before the first onAddTag.
    TemplateMaintenancePopupController* setablePopup() const;
    // The editor widget of a row's value, null when none is shown.
    QWidget* valueEditor(int row) const;

    // Heights of a freshly made editor of each kind.
    static double heightForSingleLine();
    static double heightForChoice();
    static double heightForDate();
    static double heightForMultiline();
    bool rowIsChoice(const TagEditRow& row) const;
    bool rowIsDate(const TagEditRow& row) const;
    bool shouldVerticalyCenterName(const TagEditRow& row) const;
    void resizeColumns();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeRowWidgets(int index);
    QWidget* viewForTagName(const TagEditRowPtr& row);
    QWidget* viewForValue(const TagEditRowPtr& row);
    QWidget* viewForValidate(const TagEditRowPtr& row);
    QWidget* textEditForRow(const TagEditRowPtr& row);
    QWidget* choicePopupForRow(const TagEditRowPtr& row);
    QWidget* dateEditForRow(const TagEditRowPtr& row);
    void updateDateForDatePicker(const TagEditRowPtr& row, DatePickerWithPopup* picker);
    // A pick list or date takes the mouse wheel only when it has the focus.
    void keepWheelForTheTable(QWidget* editor);
    void updateValidateCell(int index);
    void valueEdited(const TagEditRowPtr& row, const QString& value);
    void setHoveredRow(int index);
    void refreshDeleteIconForRow(const TagEditRowPtr& row);
    bool commentEditorEvent(QPlainTextEdit* edit, QEvent* event);
    bool moveEditing(QObject* editor, int step);
    void beginEditingRow(int index);
    void updateAddGroupControl();
    void readChoices(TagEditRow& row);

    Platform::Services m_services;
    QPointer<GuiDavClient> m_connection;
    GuiDavObjectPtr m_collection;
    std::shared_ptr<Answers> m_previousAnswers;
    QMultiHash<QString, QString> m_carriedValues;
    QPointer<TemplateMaintenancePopupController> m_setablePopup;
    std::optional<QList<OCPropertyDefPtr>> m_relevantTags;
    std::optional<QStringList> m_groups;
    int m_maxGroups = 0;
    bool m_hasChanged = false;
    std::optional<QSet<QString>> m_multipleValueTags;
    int m_runMode = 0;
    std::optional<QSet<QString>> m_deletedTags;
    std::optional<QSet<QString>> m_changedTags;
    Notifier m_notifier;
    TagEditModel* m_model;
    QTableView* m_tagTableView;
    QPushButton* m_addGroupControl;
    QPushButton* m_addTagButton;
    int m_hoveredRow = -1;
};

} // namespace VelLox::Gui
