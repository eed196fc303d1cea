#pragma once

#include "app/search/AdvancedSearchDefinitionController.h"
#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class QComboBox;
class QPushButton;

namespace VelLox::Platform {
struct Notification;
}

namespace VelLox::Gui {
class ContentViewColumn;
class ViewWithBackground;
} // namespace VelLox::Gui

namespace VelLox::App {

class GetSearchNameDialogController;
class SearchControlsDelegate;

// The panel above a search's results: "If any/all of the following conditions are met:", the criteria list,
// and the buttons that run, continue, clear, save, update and delete a search. It hears the criteria
// notices of its own view only. Main thread.
class AdvancedSearchController : public QObject
{
    Q_OBJECT

public:
    static constexpr double InitialExtraHeight = 80;
    static constexpr int MaxNameLength = 1024;

    // `delegate` is not owned and outlives the panel (it owns it).
    AdvancedSearchController(const Platform::Services& services, SearchControlsDelegate* delegate,
                             QObject* parent = nullptr);
    ~AdvancedSearchController() override;

    // The panel, made on the first call.
    QWidget* view();
    void setDavClient(Gui::GuiDavClient* client);
    Gui::GuiDavClient* davClient() const { return m_davClient; }
    void setSearchCriteria(const std::shared_ptr<DavClient::SavedSearch>& search);
    // A new search built from the rows; null without a list.
    std::shared_ptr<DavClient::SavedSearch> searchCriteria() const;
    QString queryName() const { return m_defController->queryName(); }
    void clearSearchCriteria();
    void updateButtons();
    void updateNameAndButtons() { updateButtons(); }
    double height() const;
    double minHeight() const;
    // 1 to 1024 characters after trimming blanks and tabs, without "/" or "\".
    static bool isValidName(const QString& text);
    QList<std::shared_ptr<Gui::ContentViewColumn>> columnDataWithDavClient(Gui::GuiDavClient* client) const;
    // The e-mail status column first where the server lists no notifications, then one column per tag.
    static QList<std::shared_ptr<Gui::ContentViewColumn>> columnsFor(Gui::GuiDavClient* client,
                                                                     const QStringList& tagNames);

    void onChooseColumns();
    // The columns of a search that has none of its own yet: those its table shows.
    void setColumnNames(const DavClient::PropertyNameList& names) { m_defController->setColumnNames(names); }
    bool hasColumns() const { return m_defController->columns().count() > 0; }
    void onSave();
    void onUpdate();
    void onDelete();
    void onClear();
    void onRun();
    void onMore();
    void onSearchType();
    void onSearchDataChanged(const Platform::Notification& notification);

    AdvancedSearchDefinitionController& defController() { return *m_defController; }
    QComboBox* searchTypePopup() const { return m_searchTypePopup; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* updateViewButton() const { return m_updateViewButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QPushButton* runButton() const { return m_runButton; }
    QPushButton* moreButton() const { return m_moreButton; }
    QPushButton* clearButton() const { return m_clearButton; }
    QPushButton* columnsButton() const { return m_columnsButton; }
    // The name dialog while it is open.
    GetSearchNameDialogController* nameDialog() const { return m_nameDialog.get(); }
    double extraCriteriaHeight() const { return m_extraCriteriaHeight; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadView();
    QPushButton* createButtonWithTitle(const QString& title, const char* name,
                                       void (AdvancedSearchController::*action)());
    bool isOwnNotice(const Platform::Notification& notification) const;
    void saveNamed(const QString& name, bool global);

    Platform::Services m_services;
    SearchControlsDelegate* m_delegate;
    Gui::GuiDavClient* m_davClient = nullptr;
    std::unique_ptr<AdvancedSearchDefinitionController> m_defController;
    std::unique_ptr<GetSearchNameDialogController> m_nameDialog;
    QPointer<Gui::ViewWithBackground> m_view;
    QComboBox* m_searchTypePopup = nullptr;
    QPushButton* m_columnsButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_updateViewButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_moreButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    double m_extraCriteriaHeight = InitialExtraHeight;
};

} // namespace VelLox::App
