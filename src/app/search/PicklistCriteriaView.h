#pragma once

#include "app/search/CriteriaCompareControl.h"
#include "app/search/SearchCriteriaDataView.h"
#include "davlib/PropertyTypes.h"
#include "guilib/model/OCPropertyDef.h"

#include <QComboBox>
#include <QObject>
#include <QPointer>

namespace VelLox::Properties {
class IPropertyContext;
}

namespace VelLox::Gui {
class GuiDavClient;
}

namespace VelLox::App {

// Finds the item type of a pick list; every other type leaves it empty.
class PicklistGetter : public Properties::IPropertyDispatcher
{
public:
    const Properties::PropertyTypePtr& itemType() const { return m_itemType; }

    void process(const Properties::PropertyBaseType*) override {}
    void process(const Properties::StringPropertyType*) override {}
    void process(const Properties::CommentPropertyType*) override {}
    void process(const Properties::IntegerPropertyType*) override {}
    void process(const Properties::DecimalPropertyType*) override {}
    void process(const Properties::PickListType* type) override { m_itemType = type->getItemType(); }
    void process(const Properties::DatePropertyType*) override {}
    void process(const Properties::DateRfc3339PropertyType*) override {}
    void process(const Properties::FileSizePropertyType*) override {}
    void process(const Properties::UserNamePropertyType*) override {}
    void process(const Properties::TemplateNamePropertyType*) override {}
    void process(const Properties::ContentSearchPropertyType*) override {}
    void process(const Properties::QuickSearchPropertyType*) override {}

private:
    Properties::PropertyTypePtr m_itemType;
};

// A pick-list criterion: a fixed operator for the listed values' type and a pop-up of the allowed choices.
// The value written is the chosen entry's title, and a stored value selects the entry of that title.
class PicklistCriteriaView : public QObject, public SearchCriteriaDataView
{
    Q_OBJECT

public:
    // `connection` may be null (no choices then).
    PicklistCriteriaView(QWidget* view, const Gui::OCPropertyDefPtr& property,
                         const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                         Gui::GuiDavClient* connection, Platform::NotificationCenter* center);
    ~PicklistCriteriaView() override;

    void removeFromSuperview() override;
    std::shared_ptr<DavClient::SearchCriteriaData> criteriaData() const override;
    std::optional<QString> stringValue() const override;
    bool isValid() const override { return stringValue().has_value(); }

    CriteriaCompareControl& compareControl() { return m_compareControl; }
    QComboBox* valuePopup() const { return m_valuePopup; }
    std::shared_ptr<const Properties::IPropertyContext> context() const { return m_context; }
    void setContext(std::shared_ptr<const Properties::IPropertyContext> context)
    {
        m_context = std::move(context);
    }
    void onValuePopup();

private:
    Platform::NotificationCenter* m_center;
    CriteriaCompareControl m_compareControl;
    QPointer<QComboBox> m_valuePopup;
    std::shared_ptr<const Properties::IPropertyContext> m_context;
};

// A user criterion: "<Any User>" or one user, shown by full name and written by login with a case-sensitive
// "equals" of its own.
class UserNameCriteriaView : public QObject, public SearchCriteriaDataView
{
    Q_OBJECT

public:
    static constexpr int Width = 185;

    UserNameCriteriaView(QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                         const Gui::OCPropertyDefPtr& tag, Gui::GuiDavClient* connection,
                         Platform::NotificationCenter* center);
    ~UserNameCriteriaView() override;

    void removeFromSuperview() override;
    std::shared_ptr<DavClient::SearchCriteriaData> criteriaData() const override;
    std::optional<QString> stringValue() const override;
    bool isValid() const override;

    QComboBox* userPopup() const { return m_userPopup; }
    void processUsersForTag(const Gui::OCPropertyDefPtr& tag, Gui::GuiDavClient* connection);
    void onUserPopup();

private:
    Platform::NotificationCenter* m_center;
    QPointer<QComboBox> m_userPopup;
};

// A folder-template criterion: the template names of the cached configuration folder, written with a
// case-sensitive "equals" of its own.
class TemplateNameCriteriaView : public QObject, public SearchCriteriaDataView
{
    Q_OBJECT

public:
    static constexpr int Width = 185;

    TemplateNameCriteriaView(QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                             Gui::GuiDavClient* connection, Platform::NotificationCenter* center);
    ~TemplateNameCriteriaView() override;

    void removeFromSuperview() override;
    std::shared_ptr<DavClient::SearchCriteriaData> criteriaData() const override;
    std::optional<QString> stringValue() const override;
    bool isValid() const override { return stringValue().has_value(); }

    QComboBox* popup() const { return m_popup; }
    // Reads the connection's cache only; sends nothing.
    void processTemplates(Gui::GuiDavClient* connection);
    void onPopup();

private:
    Platform::NotificationCenter* m_center;
    QPointer<QComboBox> m_popup;
};

} // namespace VelLox::App
