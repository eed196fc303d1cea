#pragma once

#include "app/search/SearchCriteriaView.h"
#include "guilib/model/PropertyDefArray.h"
#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QScrollArea;

namespace VelLox::DavClient {
class SavedSearch;
class SearchCriteria;
} // namespace VelLox::DavClient

namespace VelLox::App {

class ChooseColumnsController;

// The document view of the criteria list: the rows top to bottom, exactly as tall as they are.
class MetaTagView : public QWidget
{
    Q_OBJECT

public:
    explicit MetaTagView(QWidget* parent = nullptr);
};

// The criteria list of the advanced-search panel: a scrolling stack of rows (at least one after a removal),
// loading a saved search into rows and building one from them, and saving, updating and deleting views in
// the connection's saved-view list. Main thread; needs its connection (setDavClient) before anything else.
class AdvancedSearchDefinitionController : public QObject, public SearchCriteriaViewOwner
{
    Q_OBJECT

public:
    // The error code of a criterion whose tag is gone.
    static constexpr int DeletedTagError = 3;

    explicit AdvancedSearchDefinitionController(const Platform::Services& services,
                                                QObject* parent = nullptr);
    ~AdvancedSearchDefinitionController() override;

    // The scroll view, made on the first call.
    QScrollArea* view();
    MetaTagView* tagView() const { return m_tagView; }

    void setDavClient(Gui::GuiDavClient* client);
    Gui::GuiDavClient* davClient() const { return m_davClient; }
    void setSearchCriteria(const std::shared_ptr<DavClient::SavedSearch>& search);
    void addCriteria(const std::shared_ptr<DavClient::SearchCriteria>& criteria);
    std::shared_ptr<DavClient::SavedSearch> getSearch() const { return createSearch(); }
    std::shared_ptr<DavClient::SavedSearch> createSearch() const;
    void updateSearch(const std::shared_ptr<DavClient::SavedSearch>& search) const;
    // Writes the rows into the saved-view list: a new view, or the stored one rewritten. Throws what the
    // list throws; an update refused keeps the stored view as it was.
    void onSave(bool newView);
    // Removes the view shown from the saved-view list; throws what the list throws.
    void deleteSearch();
    void clear();
    bool isSavedSearch() const;
    bool hasChanged() const;
    bool isValid() const;
    int criteriaCount() const;
    qint64 viewHeight() const;
    const Gui::PropertyDefArray& columns() const { return *m_selectedColumns; }
    void setColumns(const Gui::PropertyDefArray& columns) { *m_selectedColumns = columns; }
    // Opens the column chooser; `chosen` runs once its OK has changed the columns.
    void onChooseColumns(QWidget* sender, std::function<void()> chosen = {});
    // The columns named, of the tags the server knows, in that order.
    void setColumnNames(const DavClient::PropertyNameList& names);
    void setSearchOperator(int op);
    int searchOperator() const { return m_searchOperator; }
    void controlTextDidChange();
    void positionControls();
    void onChanged() {}
    void setDefaultColumns() {}

    QString queryName() const { return m_queryName; }
    void setQueryName(const QString& name) { m_queryName = name; }
    bool isGlobal() const { return m_isGlobal; }
    void setIsGlobal(bool global) { m_isGlobal = global; }
    // The folder the view runs in (its server path); empty keeps the view's own.
    void setScope(const QString& scope) { m_scope = scope; }
    const std::shared_ptr<DavClient::SavedSearch>& currentSearch() const { return m_currentSearch; }
    const std::vector<std::unique_ptr<SearchCriteriaView>>& criteriaItems() const { return m_criteriaItems; }
    const Gui::PropertyDefArray& columnPropDefs() const { return m_columnPropDefs; }

    SearchCriteriaView* createNewRow();
    // SearchCriteriaViewOwner.
    SearchCriteriaView* addNewRow() override;
    void removeRow(SearchCriteriaView* row) override;
    Gui::PropertyDefArray& criteriaPropDefs() override { return m_criteriaPropDefs; }
    Gui::GuiDavClient* connection() const override { return m_davClient; }
    Platform::NotificationCenter* notificationCenter() const override
    {
        return m_services.notificationCenter;
    }

private:
    void post();
    void removeAllRows();

    Platform::Services m_services;
    QString m_queryName;
    std::unique_ptr<ChooseColumnsController> m_chooseColumnsController;
    std::shared_ptr<Gui::PropertyDefArray> m_selectedColumns;
    std::vector<std::unique_ptr<SearchCriteriaView>> m_criteriaItems;
    std::shared_ptr<DavClient::SavedSearch> m_currentSearch;
    bool m_settingUpControls = false;
    bool m_isGlobal = false;
    QString m_scope;
    int m_searchOperator = 0;
    QPointer<MetaTagView> m_tagView;
    QPointer<QScrollArea> m_tagScroller;
    Gui::GuiDavClient* m_davClient = nullptr;
    Gui::PropertyDefArray m_columnPropDefs;
    Gui::PropertyDefArray m_criteriaPropDefs;
};

} // namespace VelLox::App
