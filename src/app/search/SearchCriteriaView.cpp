/*
 * Builds and runs one condition row of the advanced search. A choice in the tag menu, or a stored
 * criterion given to setControls, ends in createControls, which replaces the value editor;
 * CriteriaDataMaker picks the new editor by letting the criteria data dispatch itself. Choices
 * made in the menu post a change notice, loading a stored criterion does not. The current tag and
 * the editor are the row's state, and addToSearch reads both when a search is put together.
 */
#include "app/search/SearchCriteriaView.h"

#include "app/search/ControlBuilder.h"
#include "app/search/DateCriteriaView.h"
#include "app/search/IntegerCriteriaView.h"
#include "app/search/PicklistCriteriaView.h"
#include "app/search/SearchChangeNotification.h"
#include "app/search/StringCriteriaView.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davlib/PropertyDef.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/tags/TagChoices.h"
#include "guilib/bridge/StringVelloxUtils.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace VelLox::App {

namespace {

const char* const TitleProperty = "tagTitle";

// The add and remove buttons' pictures: a plus or a minus drawn in the text colour.
QIcon signIcon(const QWidget* widget, bool plus)
{
    // Drawn at 20 by 20 and shown at 10 by 10 (makeRowButton). The strokes run from 4 to 16 and
    // cross at the centre, 10.
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(widget->palette().color(QPalette::ButtonText), 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 10), QPointF(16, 10));
    if (plus)
        painter.drawLine(QPointF(10, 4), QPointF(10, 16));
    return QIcon(pixmap);
}

QPushButton* makeRowButton(bool plus)
{
    // Made without a parent; adding the button to the row's layout gives it to the row's view.
    QPushButton* button = ControlBuilder::makeSmallButton(QString());
    button->setFixedSize(34, 28);
    button->setIcon(signIcon(button, plus));
    button->setIconSize(QSize(10, 10));
    return button;
}

} // namespace

SearchCriteriaView::SearchCriteriaView(SearchCriteriaViewOwner* owner) : m_owner(owner) {}

SearchCriteriaView::~SearchCriteriaView()
{
    // The editor's controls go with the row's view; it lets go of them first.
    m_criteriaDataView.reset();
    // The view may already be gone with the parent it was placed in. The QPointer is null then,
    // and deleting null does nothing.
    delete m_view.data();
}

void SearchCriteriaView::makeControlsInView(QWidget* parent)
{
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("criteriaRow"));
    m_tagPopup = new QToolButton(m_view);
    m_tagPopup->setObjectName(QStringLiteral("tagPopup"));
    m_tagPopup->setPopupMode(QToolButton::InstantPopup);
    m_tagPopup->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_tagMenu = new QMenu(QCoreApplication::translate("SearchCriteriaView", "Tags"), m_tagPopup);
    m_tagMenu->setObjectName(QStringLiteral("tagMenu"));
    if (m_owner) {
        // Sorts the owner's own list, as the call returns a reference. The menu takes its order
        // from that list, so the sort comes before the filling.
        m_owner->criteriaPropDefs().sortBySequence();
        addTagsToMenu(m_tagMenu, QString(), 1);
    }
    m_tagPopup->setMenu(m_tagMenu);
    m_tagPopup->setFixedWidth(TagWidth);

    m_addButton = makeRowButton(true);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setToolTip(QCoreApplication::translate("SearchCriteriaView", "Add a condition"));
    m_delButton = makeRowButton(false);
    m_delButton->setObjectName(QStringLiteral("delButton"));
    m_delButton->setToolTip(QCoreApplication::translate("SearchCriteriaView", "Remove this condition"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { onAddButton(); });
    connect(m_delButton, &QPushButton::clicked, this, [this] { onDelButton(); });
    m_criteriaView = new QWidget(m_view);
    m_criteriaView->setObjectName(QStringLiteral("criteriaView"));
    // Makes the area's layout now, before an editor puts controls into it.
    SearchCriteriaDataView::areaLayout(m_criteriaView);
    m_innerSpacer = new QWidget(m_view);
    m_innerSpacer->setFixedWidth(4);

    // 32, tag pop-up 185, 4, criteria area, 4, remove, 10, add, 32.
    auto* layout = new QHBoxLayout(m_view);
    layout->setContentsMargins(Margin, 2, Margin, 2);
    layout->setSpacing(0);
    layout->addWidget(m_tagPopup, 0, Qt::AlignVCenter);
    layout->addWidget(m_innerSpacer);
    layout->addWidget(m_criteriaView, 1);
    layout->addSpacing(4);
    layout->addWidget(m_delButton, 0, Qt::AlignVCenter);
    layout->addSpacing(10);
    layout->addWidget(m_addButton, 0, Qt::AlignVCenter);
    // The 4 is the top and bottom margin of 2 each, and 28 is the height of the row buttons: a
    // pop-up hint of 24 gives a row of 32, a hint of 30 gives 34.
    m_view->setFixedHeight(std::max(m_tagPopup->sizeHint().height(), 28) + 4);

    // An empty menu yields null and leaves the row without tag and editor. A first entry that is a
    // group is only shown by its title, since onPopupMenuItem ignores items with a sub-menu; a
    // plain tag goes the way of a user's choice and gets its editor, change notice included.
    if (QAction* first = m_tagMenu->actions().value(0)) {
        if (first->menu())
            select(first);
        else
            onPopupMenuItem(first);
    }
    if (parent) {
        m_view->setParent(parent);
        // Goes in before the last item of the list's layout, which stays at the end. In an empty
        // layout the index is held at 0 instead of -1.
        if (auto* list = qobject_cast<QBoxLayout*>(parent->layout()))
            list->insertWidget(std::max(0, list->count() - 1), m_view);
        m_view->show();
    }
}

// Adds the queryable tags of one group and calls itself for each group among them, with the
// group's tag name as the next group to list. The first call passes an empty group and depth 1.
void SearchCriteriaView::addTagsToMenu(QMenu* menu, const QString& group, int depth)
{
    if (!m_owner)
        return;
    for (const Gui::OCPropertyDefPtr& def : m_owner->criteriaPropDefs().items()) {
        if (!def->isQueryable() || !def->isInGroup(group))
            continue;
        QAction* item = menu->addAction(Gui::VelloxUtils::escapeMnemonic(def->displayName()));
        // The item's text has its mnemonics escaped, so the plain display name is kept beside it
        // for rootItemFor to compare.
        item->setProperty(TitleProperty, def->displayName());
        if (!def->isGroup()) {
            m_defs.insert(item, def);
        } else if (depth < MaxMenuDepth) {
            auto* sub = new QMenu(Gui::VelloxUtils::escapeMnemonic(def->displayName()), menu);
            addTagsToMenu(sub, def->tagName(), depth + 1);
            item->setMenu(sub);
            continue;
        }
        // Reached by plain tags and by groups at depth 10, which get no sub-menu. Such a group has
        // no entry in m_defs, so choosing it counts as choosing no tag. The depth limit also ends
        // the recursion should groups contain one another.
        connect(item, &QAction::triggered, this, [this, item] { onPopupMenuItem(item); });
    }
}

QAction* SearchCriteriaView::rootItemFor(const Gui::OCPropertyDefPtr& tag)
{
    for (QAction* item : m_tagMenu->actions())
        if (!item->menu() && item->property(TitleProperty).toString() == tag->displayName())
            return item;
    NorvikLog(3, "not found");
    auto* item = new QAction(Gui::VelloxUtils::escapeMnemonic(tag->displayName()), m_tagMenu);
    item->setProperty(TitleProperty, tag->displayName());
    // Registered and connected like the items of addTagsToMenu, so the user can choose it again
    // later and the next lookup finds it by its title.
    m_defs.insert(item, tag);
    connect(item, &QAction::triggered, this, [this, item] { onPopupMenuItem(item); });
    // With an empty menu the item to insert before is null, and the new one is simply appended.
    m_tagMenu->insertAction(m_tagMenu->actions().value(0), item);
    return item;
}

void SearchCriteriaView::select(QAction* item)
{
    m_selected = item;
    if (m_tagPopup)
        m_tagPopup->setText(item ? item->text() : QString());
}

void SearchCriteriaView::onPopupMenuItem(QAction* item)
{
    NorvikLog(3, "in onPopupMenuItem");
    if (!item || item->menu())
        return;
    // Items without a definition are groups that got no sub-menu. They are shown as chosen, but
    // the row loses its tag and its editor.
    const Gui::OCPropertyDefPtr def = m_defs.value(item);
    if (!def) {
        select(item);
        noTagChosen();
        return;
    }
    // The pop-up shows a first-level item even when the choice came from a sub-menu, so a tag
    // chosen there is also added at the top of the menu.
    select(rootItemFor(def));
    NorvikLog(3, "tag changed");
    // Choosing the current tag again keeps the editor with what was entered, and posts no notice.
    if (def == m_currentTag)
        return;
    tagChosen(def);
}

void SearchCriteriaView::tagChosen(const Gui::OCPropertyDefPtr& tag)
{
    QString tip = tag->tooltip();
    // The tooltip text carries line breaks as the two characters backslash and n; they become real
    // line breaks here.
    m_tagPopup->setToolTip(tip.replace(QLatin1String("\\n"), QLatin1String("\n")));
    createControls(tag, nullptr);
    postChanged();
}

void SearchCriteriaView::noTagChosen()
{
    m_tagPopup->setToolTip(QCoreApplication::translate("SearchCriteriaView", "Choose what to search for"));
    createControls(nullptr, nullptr);
    postChanged();
}

void SearchCriteriaView::postChanged()
{
    // The tag pop-up is the notice's sender, which lets a panel recognise the notice as coming
    // from one of its own rows.
    if (m_owner)
        SearchChangeNotification::send(m_owner->notificationCenter(), m_tagPopup);
}

void SearchCriteriaView::setControls(const Gui::OCPropertyDefPtr& tag,
                                     const std::shared_ptr<DavClient::SearchCriteriaData>& data)
{
    // The controls come first because selectTag reads the current tag that createControls sets.
    // With a null tag the pop-up keeps the item it showed.
    createControls(tag, data);
    selectTag();
}

void SearchCriteriaView::createControls(const Gui::OCPropertyDefPtr& tag,
                                        const std::shared_ptr<DavClient::SearchCriteriaData>& data)
{
    // Set before the editor is made: CriteriaDataMaker hands the current tag to the pick list and
    // user name editors.
    m_currentTag = tag;
    // The old editor takes its controls out of the area before it is destroyed and before the new
    // one adds its own to the same layout.
    if (m_criteriaDataView)
        m_criteriaDataView->removeFromSuperview();
    m_criteriaDataView.reset();

    const auto core = tag ? tag->metaTagDef() : nullptr;
    // A quick search tag is not queryable, so addTagsToMenu does not offer it. Its row has nothing
    // to choose and hides the pop-up and the gap beside it.
    m_isQuickSearchRow =
        tag && !tag->isQueryable() && core && core->getTagName() == WebDAV::PropertyNames::QuickSearch;
    if (m_tagPopup) {
        m_tagPopup->setVisible(!m_isQuickSearchRow);
        m_innerSpacer->setVisible(!m_isQuickSearchRow);
    }

    // Stored data is rebuilt for the tag's definition, or used as it is when there is no
    // definition. A definition alone gives fresh criteria. With neither, the row stays without an
    // editor and isValid is false.
    std::shared_ptr<DavClient::SearchCriteriaData> criteria;
    if (data)
        criteria = core ? DavClient::SearchCriteriaDataFactory::create(core, data) : data;
    else if (core)
        criteria = DavClient::SearchCriteriaDataFactory::create(core);
    if (criteria)
        m_criteriaDataView = CriteriaDataMaker::createCriteriaView(*this, criteria);
}

void SearchCriteriaView::selectTag()
{
    if (!m_currentTag || !m_tagPopup)
        return;
    m_tagPopup->setToolTip(m_currentTag->displayName());
    select(rootItemFor(m_currentTag));
}

bool SearchCriteriaView::isValid() const
{
    return m_criteriaDataView && m_criteriaDataView->isValid();
}

QString SearchCriteriaView::tagName() const
{
    return m_currentTag ? m_currentTag->tagName() : QString();
}

QString SearchCriteriaView::tagRealValue() const
{
    // A missing editor and an entry without a value both become an empty string, which is then
    // looked up like other text.
    const QString text =
        m_criteriaDataView ? m_criteriaDataView->stringValue().value_or(QString()) : QString();
    if (!m_currentTag)
        return text;
    const auto choices =
        Gui::TagChoices::choicesFor(*m_currentTag, m_owner ? m_owner->connection() : nullptr);
    // The first choice whose title equals the entry decides. If a choice is titled "Open" and its
    // real value is "1", the entry "Open" gives "1"; with an empty real value, or no matching
    // choice, the entry itself is returned.
    if (choices)
        for (const auto& choice : *choices)
            if (choice.value() == text)
                return choice.realValue().isEmpty() ? text : choice.realValue();
    return text;
}

void SearchCriteriaView::addToSearch(const std::shared_ptr<DavClient::SavedSearch>& search) const
{
    if (!m_currentTag || !search)
        return;
    // A row with a tag but no editor still adds its tag, with null criteria. A row without a tag
    // adds nothing.
    search->addCriteria(m_currentTag->tagName().toStdString(),
                        m_criteriaDataView ? m_criteriaDataView->criteriaData() : nullptr);
}

void SearchCriteriaView::onAddButton()
{
    if (m_owner)
        m_owner->addNewRow();
}

void SearchCriteriaView::onDelButton()
{
    if (m_owner)
        m_owner->removeRow(this);
}

void SearchCriteriaView::removeFromSuperview()
{
    if (m_view) {
        m_view->hide();
        // Without a parent the view belongs to this row alone, and the destructor deletes it.
        m_view->setParent(nullptr);
    }
}

std::unique_ptr<SearchCriteriaDataView>
CriteriaDataMaker::createCriteriaView(SearchCriteriaView& row,
                                      const std::shared_ptr<DavClient::SearchCriteriaData>& data)
{
    if (!data)
        return nullptr;
    CriteriaDataMaker maker(row);
    maker.m_data = data;
    // The data calls back the process overload for its own kind, and that overload fills the
    // maker's m_view. The maker lives only for this call; the finished editor is moved out to the
    // row.
    data->dispatch(&maker);
    return std::move(maker.m_view);
}

// For the editors that need just the area, the data and the notification centre. The editors
// written out below also take the tag, the connection or the quick search settings.
#define VELLOX_MAKE_EDITOR(Kind, Editor)                                                                     \
    void CriteriaDataMaker::process(const DavClient::Kind*)                                                  \
    {                                                                                                        \
        m_view = std::make_unique<Editor>(m_row.m_criteriaView, m_data,                                      \
                                          m_row.m_owner ? m_row.m_owner->notificationCenter() : nullptr);    \
    }

VELLOX_MAKE_EDITOR(StringSearchCriteriaData, StringCriteriaView)
VELLOX_MAKE_EDITOR(IntegerSearchCriteriaData, IntegerCriteriaView)
VELLOX_MAKE_EDITOR(DecimalSearchCriteriaData, DecimalCriteriaView)
VELLOX_MAKE_EDITOR(FileSizeSearchCriteriaData, FileSizeCriteriaView)
VELLOX_MAKE_EDITOR(DateSearchCriteriaData, DateCriteriaView)
VELLOX_MAKE_EDITOR(ContentSearchCriteriaData, ContentCriteriaView)

#undef VELLOX_MAKE_EDITOR

void CriteriaDataMaker::process(const DavClient::PicklistSearchCriteriaData*)
{
    SearchCriteriaViewOwner* owner = m_row.m_owner;
    m_view = std::make_unique<PicklistCriteriaView>(m_row.m_criteriaView, m_row.m_currentTag, m_data,
                                                    owner ? owner->connection() : nullptr,
                                                    owner ? owner->notificationCenter() : nullptr);
}

void CriteriaDataMaker::process(const DavClient::UsernameSearchCriteriaData*)
{
    SearchCriteriaViewOwner* owner = m_row.m_owner;
    m_view = std::make_unique<UserNameCriteriaView>(m_row.m_criteriaView, m_data, m_row.m_currentTag,
                                                    owner ? owner->connection() : nullptr,
                                                    owner ? owner->notificationCenter() : nullptr);
}

void CriteriaDataMaker::process(const DavClient::TemplateNameSearchCriteriaData*)
{
    SearchCriteriaViewOwner* owner = m_row.m_owner;
    m_view = std::make_unique<TemplateNameCriteriaView>(m_row.m_criteriaView, m_data,
                                                        owner ? owner->connection() : nullptr,
                                                        owner ? owner->notificationCenter() : nullptr);
}

void CriteriaDataMaker::process(const DavClient::QuickSearchCriteriaData*)
{
    SearchCriteriaViewOwner* owner = m_row.m_owner;
    // Owner, connection and client are each checked, so the editor is made with null settings when
    // one of them is missing.
    const auto connection = owner ? owner->connection() : nullptr;
    const auto client = connection ? connection->client() : nullptr;
    m_view = std::make_unique<QuickSearchCriteriaView>(m_row.m_criteriaView, m_data,
                                                       client ? client->getQuickSearchConfig() : nullptr);
}

} // namespace VelLox::App
