/*
 * Implements three criteria editors in which the value is picked from a popup: a property's
 * choices, a user, or a template name. Each constructor fills its popup first and only then
 * selects the stored value, since an entry must exist before it can be found. A user's choice
 * sends a change notification, and criteriaData() turns the current selection into search data.
 * The user and template editors have no operator control and supply their conditions themselves.
 */
#include "app/search/PicklistCriteriaView.h"

#include "app/search/CompareCreator.h"
#include "app/search/ControlBuilder.h"
#include "app/search/SearchChangeNotification.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SearchCondition.h"
#include "davclient/search/SearchCriteria.h"
#include "davlib/Extension.h"
#include "davlib/PropertyDef.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/tags/TagChoices.h"

#include <QComboBox>
#include <QCoreApplication>

#include <mutex>

namespace VelLox::App {

namespace {

// A case-sensitive "equals" of the editor's own: the factory's shared one (the "Is" of every text
// criterion) keeps its flag.
std::shared_ptr<DavClient::SearchCondition> caseSensitiveEquals()
{
    // A new object on each call, so setting the flag touches no other criterion.
    auto condition = std::make_shared<DavClient::ConditionStringEquals>();
    condition->setCaseSensitive(true);
    return condition;
}

std::optional<QString> selectedTitle(const QComboBox* popup)
{
    // No selection gives nullopt, which callers can tell apart from a selected entry with an empty
    // title.
    if (!popup || popup->currentIndex() < 0)
        return std::nullopt;
    return popup->currentText();
}

QString fromCore(const std::string& text)
{
    return Gui::OCUtils::stringToNSString(text);
}

} // namespace

PicklistCriteriaView::PicklistCriteriaView(QWidget* view, const Gui::OCPropertyDefPtr& property,
                                           const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                                           Gui::GuiDavClient* connection,
                                           Platform::NotificationCenter* center)
    : m_center(center), m_compareControl(view, center), m_context(connection ? connection->client() : nullptr)
{
    // The operator is shown but cannot be changed by the user; the code below still sets it.
    m_compareControl.setEnabled(false);
    // Visits the property's tag definition to learn the type of the list's items. Without a
    // property, a tag definition or an item type, the list is treated as one of strings.
    PicklistGetter getter;
    if (property && property->metaTagDef())
        property->metaTagDef()->dispatch(&getter);
    const Properties::PropertyTypePtr itemType =
        getter.itemType() ? getter.itemType() : Properties::StringPropertyType::create();
    // Has to run before selectCompareCondition() below, which needs the operators for the item
    // type to be there.
    CompareCreator creator(m_compareControl);
    itemType->dispatch(&creator);

    m_valuePopup = ControlBuilder::makePopup();
    m_valuePopup->setObjectName(QStringLiteral("valuePopup"));
    m_valuePopup->setFixedWidth(ControlBuilder::PopupWidth);
    SearchCriteriaDataView::place(view, m_valuePopup);
    // activated fires only when the user picks an entry, so filling the popup and restoring the
    // value stay silent.
    connect(m_valuePopup, &QComboBox::activated, this, [this] { onValuePopup(); });
    if (property) {
        const auto choices =
            property->choicesWithContext(m_context, Gui::TagChoices::environmentFor(connection));
        // With no choices the popup stays empty and stringValue() is nullopt. Choices that are not
        // allowed are left out, so a stored value that is one of them is not found below either.
        if (choices)
            for (const auto& choice : *choices)
                if (choice.allowed())
                    m_valuePopup->addItem(choice.value());
    }
    if (criteria) {
        m_compareControl.selectCompareCondition(criteria->getCondition());
        const QString value = fromCore(criteria->getValue());
        // A value no longer offered selects nothing, so the row cannot run until an entry is chosen.
        m_valuePopup->setCurrentIndex(
            m_valuePopup->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
        // Set from the stored value and not from the selection, so a value that is no longer
        // offered can still be read in the tooltip.
        m_valuePopup->setToolTip(value);
    }
}

PicklistCriteriaView::~PicklistCriteriaView()
{
    removeFromSuperview();
}

void PicklistCriteriaView::removeFromSuperview()
{
    delete m_valuePopup.data();
    m_compareControl.removeFromSuperview();
}

std::shared_ptr<DavClient::SearchCriteriaData> PicklistCriteriaView::criteriaData() const
{
    const auto condition = m_compareControl.condition();
    // A missing selection is written as an empty string here, so only stringValue() shows that
    // nothing is selected.
    return DavClient::PicklistSearchCriteriaData::create(condition ? condition->condition() : nullptr,
                                                         stringValue().value_or(QString()).toStdString());
}

std::optional<QString> PicklistCriteriaView::stringValue() const
{
    return selectedTitle(m_valuePopup);
}

void PicklistCriteriaView::onValuePopup()
{
    // The tooltip is updated before the notification goes out, so the popup is not touched once
    // receivers have run.
    m_valuePopup->setToolTip(stringValue().value_or(QString()));
    SearchChangeNotification::send(m_center, m_valuePopup);
}

UserNameCriteriaView::UserNameCriteriaView(QWidget* view,
                                           const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                                           const Gui::OCPropertyDefPtr& tag, Gui::GuiDavClient* connection,
                                           Platform::NotificationCenter* center)
    : m_center(center)
{
    m_userPopup = ControlBuilder::makePopup();
    m_userPopup->setObjectName(QStringLiteral("userPopup"));
    m_userPopup->setFixedWidth(Width);
    SearchCriteriaDataView::place(view, m_userPopup);
    connect(m_userPopup, &QComboBox::activated, this, [this] { onUserPopup(); });
    // Must come before the stored login is looked up, and puts the entry for any user at index 0.
    processUsersForTag(tag, connection);
    if (criteria) {
        const QString login = fromCore(criteria->getValue());
        // An empty login is how criteriaData() writes the choice of any user, so it maps back to
        // index 0.
        if (login.isEmpty()) {
            m_userPopup->setCurrentIndex(0);
        } else {
            // Starts at 1 to skip the entry for any user, and compares the item data, as the
            // visible text may differ from the login.
            for (int i = 1; i < m_userPopup->count(); ++i)
                if (m_userPopup->itemData(i).toString() == login) {
                    m_userPopup->setCurrentIndex(i);
                    break;
                }
        }
    }
}

UserNameCriteriaView::~UserNameCriteriaView()
{
    removeFromSuperview();
}

void UserNameCriteriaView::processUsersForTag(const Gui::OCPropertyDefPtr& tag, Gui::GuiDavClient* connection)
{
    // Added first and even without a tag, because the constructor and criteriaData() take index 0
    // to mean any user. It carries no item data.
    m_userPopup->addItem(QCoreApplication::translate("UserNameCriteriaView", "<Any User>"));
    if (!tag)
        return;
    const auto choices = Gui::TagChoices::choicesFor(*tag, connection);
    // The popup shows value() and keeps realValue() as item data; the latter is what gets stored
    // and searched.
    if (choices)
        for (const auto& choice : *choices)
            m_userPopup->addItem(choice.value(), choice.realValue());
}

void UserNameCriteriaView::removeFromSuperview()
{
    delete m_userPopup.data();
}

std::shared_ptr<DavClient::SearchCriteriaData> UserNameCriteriaView::criteriaData() const
{
    const int index = m_userPopup ? m_userPopup->currentIndex() : -1;
    // Covers the first entry as well as -1, which stands for no selection or a removed popup. All
    // of them give a condition that matches any string, with an empty value.
    if (index <= 0)
        return DavClient::UsernameSearchCriteriaData::create(
            DavClient::SearchConditionFactory::create(DavClient::ConditionStringAny::Tag), "");
    // Writes the login from the item data, whereas stringValue() returns the visible title. For an
    // entry shown as "Ann" with the data "ann01", the criterion holds "ann01".
    return DavClient::UsernameSearchCriteriaData::create(
        caseSensitiveEquals(), m_userPopup->itemData(index).toString().toStdString());
}

std::optional<QString> UserNameCriteriaView::stringValue() const
{
    return selectedTitle(m_userPopup);
}

bool UserNameCriteriaView::isValid() const
{
    // The entry for any user counts as valid, since it is a selected entry with a title.
    return stringValue().has_value();
}

void UserNameCriteriaView::onUserPopup()
{
    SearchChangeNotification::send(m_center, m_userPopup);
    // Checked after the notification, because a receiver may have removed the popup, and the
    // QPointer is null then.
    if (m_userPopup)
        m_userPopup->setToolTip(m_userPopup->currentText());
}

TemplateNameCriteriaView::TemplateNameCriteriaView(
    QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
    Gui::GuiDavClient* connection, Platform::NotificationCenter* center)
    : m_center(center)
{
    m_popup = ControlBuilder::makePopup();
    m_popup->setObjectName(QStringLiteral("templatePopup"));
    m_popup->setFixedWidth(Width);
    SearchCriteriaDataView::place(view, m_popup);
    connect(m_popup, &QComboBox::activated, this, [this] { onPopup(); });
    processTemplates(connection);
    if (criteria) {
        const QString name = fromCore(criteria->getValue());
        // An empty name leaves the selection alone. A name without a matching entry gives index
        // -1, which clears the selection and makes stringValue() nullopt.
        if (!name.isEmpty())
            m_popup->setCurrentIndex(m_popup->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
}

TemplateNameCriteriaView::~TemplateNameCriteriaView()
{
    removeFromSuperview();
}

void TemplateNameCriteriaView::processTemplates(Gui::GuiDavClient* connection)
{
    // Without a connection, a client or a known definition folder the popup simply stays empty.
    const auto client = connection ? connection->client() : nullptr;
    if (!client)
        return;
    const auto folder = client->findKnownCollection(Extension::Template::getDefinitionFolderUrl());
    if (!folder)
        return;
    std::vector<std::string> names;
    {
        // Both locks are held only while the names are copied; the popup is filled after their
        // release. Keep the order, root before property, as taking them the other way round on
        // another thread could deadlock.
        std::lock_guard rootLock(folder->rootMutex());
        std::lock_guard propertyLock(folder->propertyMutex());
        for (const auto& document : folder->getDocumentList())
            names.push_back(document->getBaseFilename());
    }
    const std::string& suffix = Extension::Template::definitionExtension;
    // Keeps only names that end in the definition extension, compared case-sensitively, and strips
    // it. If the extension were ".def", "Invoice.def" would be listed as "Invoice". The strict
    // size test drops a name made of the extension alone, which would give an empty entry.
    for (const std::string& name : names)
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            m_popup->addItem(fromCore(name.substr(0, name.size() - suffix.size())));
}

void TemplateNameCriteriaView::removeFromSuperview()
{
    delete m_popup.data();
}

std::shared_ptr<DavClient::SearchCriteriaData> TemplateNameCriteriaView::criteriaData() const
{
    // The condition is fixed to a case-sensitive "equals", in line with the case-sensitive lookup
    // in the constructor. With nothing selected the value is an empty string.
    return DavClient::TemplateNameSearchCriteriaData::create(caseSensitiveEquals(),
                                                             stringValue().value_or(QString()).toStdString());
}

std::optional<QString> TemplateNameCriteriaView::stringValue() const
{
    return selectedTitle(m_popup);
}

void TemplateNameCriteriaView::onPopup()
{
    SearchChangeNotification::send(m_center, m_popup);
    // As in onUserPopup(), the popup may be gone once the notification has been sent.
    if (m_popup)
        m_popup->setToolTip(m_popup->currentText());
}

} // namespace VelLox::App
