#pragma once

#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QWidget;

namespace VelLox::DavClient {
class SearchCondition;
}

namespace VelLox::Platform {
class NotificationCenter;
}

namespace VelLox::App {

class CriteriaCompareControl;

// Holds one shared core condition for an item of an operator pop-up.
class OCSearchCondition
{
public:
    explicit OCSearchCondition(std::shared_ptr<DavClient::SearchCondition> condition)
        : m_condition(std::move(condition))
    {
    }
    static std::shared_ptr<OCSearchCondition>
    createWithCondition(std::shared_ptr<DavClient::SearchCondition> condition)
    {
        return std::make_shared<OCSearchCondition>(std::move(condition));
    }

    const std::shared_ptr<DavClient::SearchCondition>& condition() const { return m_condition; }
    // How many values the operator compares with; 0 without a condition.
    int parameterCount() const;

private:
    std::shared_ptr<DavClient::SearchCondition> m_condition;
};

// Told after the user picked another operator.
class CriteriaCompareDelegate
{
public:
    virtual ~CriteriaCompareDelegate() = default;
    virtual void onCriteriaCompareChange(CriteriaCompareControl*) {}
};

// The operator pop-up of a criteria row: every item carries the condition the core's factory hands out for
// its tag, so every item of one tag, in every pop-up, holds the same object. Main thread.
class CriteriaCompareControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int Width = 185;

    // The pop-up goes at the front of `view`'s layout; it starts empty.
    CriteriaCompareControl(QWidget* view, Platform::NotificationCenter* center);
    ~CriteriaCompareControl() override;

    void setDelegate(CriteriaCompareDelegate* delegate) { m_delegate = delegate; }

    void addCompareItem(const QString& title, const std::shared_ptr<DavClient::SearchCondition>& condition);
    void addStringItems();
    void addIntItems();
    void addFloatItems();
    void addFileSizeItems();
    void addDateItems();
    void addContentItems();

    // The first item whose condition has the same tag; nothing changes when none has or `condition` is empty.
    void selectCompareCondition(const std::shared_ptr<DavClient::SearchCondition>& condition);
    // The selected item's; null when nothing is selected.
    std::shared_ptr<OCSearchCondition> condition() const;

    void setEnabled(bool enabled);
    QComboBox* view() const { return m_popup; }
    QRect frame() const;
    void removeFromSuperview();

    // The pop-up's action.
    void onPopupCompare();

private:
    void addTagged(const char* title, const std::string& tag);

    QPointer<QComboBox> m_popup;
    Platform::NotificationCenter* m_center;
    CriteriaCompareDelegate* m_delegate = nullptr;
    std::vector<std::shared_ptr<OCSearchCondition>> m_conditions;
};

} // namespace VelLox::App
