#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/model/MetaTagArray.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/widgets/TableDataCell.h"
#include "platform/Services.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QToolButton;

namespace VelLox::Properties {
class PropPatchProperties;
}

namespace VelLox::Gui {
class GuiDavClient;
class TableDataRow;
class TableViewWithPopup;
class TemplateMaintenancePopupController;
} // namespace VelLox::Gui

namespace VelLox::App {

// The pop-up table of tags that the folder dialogs, the template editor, the import window and the column
// chooser embed. Run modes: 0 document tags with values, 1 a tag and its value chosen together, 2 folder
// tags (every row mandatory), 3 displayed columns (names only), 4 tags requested on check-in (names and a
// mandatory tick box). A row's choices are read once, when the row is made (a scripted definition runs a
// program each time it is asked), and its pop-up items are made only when the pop-up opens. Main thread.
class SetTagsController : public QWidget
{
    Q_OBJECT

public:
    static constexpr int NameCell = 0;
    static constexpr int ValueCell = 1;
    static constexpr int MandatoryCell = 2;
    static constexpr int WalkDepth = 20;
    static const QString& multipleValuesMarker();

    using Answers = QHash<QString, QString>;
    using Notifier = std::function<void(bool allValid)>;

    // The value cell of a row: the choices it was made with, read once.
    class ValueCell_ : public Gui::TableDataCell
    {
    public:
        Gui::OCChoiceList choices;
        // The row's tag, defined or not: the label may be a friendlier text.
        QString tagName;
    };

    explicit SetTagsController(const Platform::Services& services, QWidget* parent = nullptr);
    ~SetTagsController() override;

    // Set-up.
    void setConnection(Gui::GuiDavClient* connection);
    void setCollection(const Gui::GuiDavObjectPtr& folder) { m_collection = folder; }
    void setRunMode(int mode);
    int runMode() const { return m_runMode; }
    // The title of the window that adds a column (run mode 3); "Add Column for this Folder..." unless set.
    void setAddColumnTitle(const QString& title) { m_addColumnTitle = title; }
    // Told whether all rows are valid after every reload and validity change; bounded by `target`.
    void setNotifier(Notifier notifier, QObject* target);
    void forgetPreviousAnswers();
    // The map is kept, not copied.
    void setPossibleOverrides(const std::shared_ptr<Answers>& answers);
    const std::shared_ptr<Answers>& previousAnswers() const { return m_previousAnswers; }
    void rememberTheseAnswers();
    // A value the edited object already holds: one the definitions no longer accept (a pick-list value
    // renamed or deleted since) is shown, kept and sent again until the user changes it, not refused.
    void addCarriedValue(const QString& tagName, const QString& value) { m_carriedValues.insert(tagName, value); }
    void clearCarriedValues() { m_carriedValues.clear(); }

    // Rows.
    void refresh();
    void setTags(const QStringList& tagNames);
    void setTags(const Gui::PropertyDefArray& tags);
    void setTags(const Gui::MetaTagArray& tags);
    void addTag(const QString& tagName, const QString& value, bool mandatory);
    void addGroup(const QStringList& templates, int maxGroups);
    void removeAllTags();
    void mergeTag(const QString& tagName, const QString& value, bool mandatory);
    void appendTag(const QString& tagName, const QString& value, bool mandatory);
    void setMultipleValueTags(const QSet<QString>& tags);

    // Queries.
    Gui::OCPropertyDefPtr findTag(const QString& tagName) const;
    bool isSupportedTag(const QString& tagName) const;
    bool isTagRelevant(const Gui::OCPropertyDef& definition) const;
    bool isValidProperty(const QString& tagName) const;
    static QString propNameForRow(const Gui::TableDataRow& row);
    const QList<Gui::OCPropertyDefPtr>& relevantTags() const { return m_relevantTags; }

    // Results.
    Gui::PropertyDefArray propertyDefArray() const;
    void getPropertyDefArray(Gui::PropertyDefArray& definitions) const;
    void getMetaTagArray(Gui::MetaTagArray& tags) const;
    void getProperties(Properties::PropPatchProperties& properties) const;
    bool areAllTagsValid();
    // 0 when repeat 1 is not shown, else the highest repeat shown from 1 without a gap; -1 once 9 is.
    int getHighestGroupShown() const;
    bool getAndResetHasChanged();
    bool applyToChildren() const { return m_applyToChildren; }
    const std::optional<QSet<QString>>& multipleValueTags() const { return m_multipleValueTags; }
    const std::optional<QSet<QString>>& deletedTags() const { return m_deletedTags; }
    const std::optional<QSet<QString>>& changedTags() const { return m_changedTags; }
    void setDeletedTags(const QSet<QString>& tags) { m_deletedTags = tags; }
    void setChangedTags(const QSet<QString>& tags) { m_changedTags = tags; }

    // Actions.
    void tableAction();
    void doDoubleClick();
    // Segment 0 adds, any other deletes.
    void onAddOrDeleteTag(int segment);
    void onAddOrDeleteGroup();
    void onSetApplyEnclosedFolder();
    void notePropertyChanged(const QString& tagName);
    void notePropertyDeleted(const QString& tagName);

    // Validators of the value cells.
    bool validateOptionalTag(Gui::TableViewWithPopup* table, Gui::TableDataCell* cell) const;
    bool validateMandatoryTag(Gui::TableViewWithPopup* table, Gui::TableDataCell* cell) const;
    // A carried value the definitions refuse: true, and the cell's note says why it stands. Needs the
    // cell's definition.
    bool isKeptValue(Gui::TableDataCell& cell, const QString& stored) const;

    // The value a row puts into a change set: for a user-name tag the login of the full name shown.
    QString storedValue(const Gui::TableDataRow& row) const;

    Gui::TableViewWithPopup* table() const { return m_tags; }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    QToolButton* addGroupControl() const { return m_addGroupControl; }
    QCheckBox* applyToChildrenBox() const { return m_applyBox; }
    // Null before the first add.
    Gui::TemplateMaintenancePopupController* setablePopup() const;
    int rowCount() const;
    std::shared_ptr<Gui::TableDataRow> row(int index) const;

private:
    bool walkFileProperties(const Gui::PropertyDefArray& definitions, const QString& group, int depth);
    void applyColumns();
    void updateMultipleValueDisplay();
    void createMultipleTagSets();
    void reloadTable();
    QString label(const Gui::OCPropertyDefPtr& definition, const QString& tagName) const;

    Platform::Services m_services;
    QPointer<Gui::GuiDavClient> m_connection;
    Gui::GuiDavObjectPtr m_collection;
    std::shared_ptr<Answers> m_previousAnswers;
    QMultiHash<QString, QString> m_carriedValues;
    QPointer<Gui::TemplateMaintenancePopupController> m_setablePopup;
    QList<Gui::OCPropertyDefPtr> m_relevantTags;
    bool m_hasRelevantTags = false;
    std::optional<QStringList> m_groups;
    int m_maxGroups = 0;
    int m_runMode = 0;
    QString m_addColumnTitle;
    bool m_hasChanged = false;
    bool m_applyToChildren = false;
    std::optional<QSet<QString>> m_multipleValueTags;
    std::optional<QSet<QString>> m_deletedTags;
    std::optional<QSet<QString>> m_changedTags;

    Gui::TableViewWithPopup* m_tags;
    QToolButton* m_addButton;
    QToolButton* m_deleteButton;
    QToolButton* m_addGroupControl;
    QCheckBox* m_applyBox;
};

} // namespace VelLox::App
