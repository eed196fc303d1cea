#pragma once

#include "app/search/SearchCriteriaDataView.h"
#include "davclient/search/SearchCriteria.h"
#include "guilib/model/OCPropertyDef.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace VelLox::DavClient {
class SavedSearch;
}

namespace VelLox::Platform {
class NotificationCenter;
}

namespace VelLox::Gui {
class GuiDavClient;
class PropertyDefArray;
} // namespace VelLox::Gui

namespace VelLox::App {

class SearchCriteriaView;

// What a criteria row needs of its list.
class SearchCriteriaViewOwner
{
public:
    virtual ~SearchCriteriaViewOwner() = default;
    virtual SearchCriteriaView* addNewRow() = 0;
    virtual void removeRow(SearchCriteriaView* row) = 0;
    virtual Gui::PropertyDefArray& criteriaPropDefs() = 0;
    virtual Gui::GuiDavClient* connection() const = 0;
    virtual Platform::NotificationCenter* notificationCenter() const = 0;
};

// One criteria row: a tag pop-up (the searchable tags by group, sub-menus ten deep), the criteria area with
// the value editor for the tag's kind, and remove and add buttons. Main thread.
class SearchCriteriaView : public QObject
{
    Q_OBJECT

public:
    static constexpr int Margin = 32;
    static constexpr int TagWidth = 185;
    static constexpr int MaxMenuDepth = 10;

    explicit SearchCriteriaView(SearchCriteriaViewOwner* owner);
    ~SearchCriteriaView() override;

    // Builds the row in `parent` (the list's tag view) and starts it with the menu's first tag.
    void makeControlsInView(QWidget* parent);
    void addTagsToMenu(QMenu* menu, const QString& group, int depth);
    void onPopupMenuItem(QAction* item);
    // Loads a stored criterion: its tag (shown, inserted at the top when it is not a first-level item) and
    // editor.
    void setControls(const Gui::OCPropertyDefPtr& tag,
                     const std::shared_ptr<DavClient::SearchCriteriaData>& data);
    void createControls(const Gui::OCPropertyDefPtr& tag,
                        const std::shared_ptr<DavClient::SearchCriteriaData>& data);
    void selectTag();

    bool isValid() const;
    QString tagName() const;
    QString propertyName() const { return tagName(); }
    // The stored value behind the editor's entry: a choice's real value where the entry is a choice's title.
    QString tagRealValue() const;
    void addToSearch(const std::shared_ptr<DavClient::SavedSearch>& search) const;
    void onAddButton();
    void onDelButton();
    void removeFromSuperview();

    QWidget* view() const { return m_view; }
    QToolButton* tagPopup() const { return m_tagPopup; }
    QMenu* tagMenu() const { return m_tagMenu; }
    QPushButton* addButton() const { return m_addButton; }
    QPushButton* delButton() const { return m_delButton; }
    QWidget* criteriaView() const { return m_criteriaView; }
    SearchCriteriaDataView* criteriaDataView() const { return m_criteriaDataView.get(); }
    const Gui::OCPropertyDefPtr& currentTag() const { return m_currentTag; }
    // The item shown in the tag pop-up.
    QAction* selectedItem() const { return m_selected; }
    bool isQuickSearchRow() const { return m_isQuickSearchRow; }

    // The editor for the data's kind (the data's, not the tag's, decides).
    std::unique_ptr<SearchCriteriaDataView>
    makeEditor(const std::shared_ptr<DavClient::SearchCriteriaData>& data);

private:
    friend class CriteriaDataMaker;

    // The first-level item titled with the tag's display name, inserted at the top when there is none.
    QAction* rootItemFor(const Gui::OCPropertyDefPtr& tag);
    void select(QAction* item);
    void tagChosen(const Gui::OCPropertyDefPtr& tag);
    void noTagChosen();
    void postChanged();

    SearchCriteriaViewOwner* m_owner;
    QPointer<QWidget> m_view;
    QToolButton* m_tagPopup = nullptr;
    QMenu* m_tagMenu = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_delButton = nullptr;
    QWidget* m_criteriaView = nullptr;
    QWidget* m_innerSpacer = nullptr;
    std::unique_ptr<SearchCriteriaDataView> m_criteriaDataView;
    Gui::OCPropertyDefPtr m_currentTag;
    QHash<QAction*, Gui::OCPropertyDefPtr> m_defs;
    QPointer<QAction> m_selected;
    bool m_isQuickSearchRow = false;
};

// Makes a row's value editor from the kind of its criteria data.
class CriteriaDataMaker : public virtual DavClient::ISearchCriteriaDispatcher
{
public:
    explicit CriteriaDataMaker(SearchCriteriaView& row) : m_row(row) {}

    static std::unique_ptr<SearchCriteriaDataView>
    createCriteriaView(SearchCriteriaView& row, const std::shared_ptr<DavClient::SearchCriteriaData>& data);

    void process(const DavClient::StringSearchCriteriaData* data) override;
    void process(const DavClient::IntegerSearchCriteriaData* data) override;
    void process(const DavClient::DecimalSearchCriteriaData* data) override;
    void process(const DavClient::FileSizeSearchCriteriaData* data) override;
    void process(const DavClient::PicklistSearchCriteriaData* data) override;
    void process(const DavClient::DateSearchCriteriaData* data) override;
    void process(const DavClient::UsernameSearchCriteriaData* data) override;
    void process(const DavClient::TemplateNameSearchCriteriaData* data) override;
    void process(const DavClient::ContentSearchCriteriaData* data) override;
    void process(const DavClient::QuickSearchCriteriaData* data) override;

private:
    SearchCriteriaView& m_row;
    std::shared_ptr<DavClient::SearchCriteriaData> m_data;
    std::unique_ptr<SearchCriteriaDataView> m_view;
};

} // namespace VelLox::App
