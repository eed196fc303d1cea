#pragma once

#include "app/search/CriteriaCompareControl.h"
#include "app/search/SearchCriteriaDataView.h"

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>

namespace VelLox::DavClient {
class QuickSearchConfig;
}

namespace VelLox::Platform {
class NotificationCenter;
}

namespace VelLox::App {

// The text criterion: an operator and a stretching field whose trimmed text is the value. Return in the field
// runs the search. Takes the keyboard focus when made.
class StringCriteriaView : public QObject, public SearchCriteriaDataView
{
    Q_OBJECT

public:
    StringCriteriaView(QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                       Platform::NotificationCenter* center);
    ~StringCriteriaView() override;

    void removeFromSuperview() override;
    std::shared_ptr<DavClient::SearchCriteriaData> criteriaData() const override;
    std::optional<QString> stringValue() const override;
    bool isValid() const override;

    CriteriaCompareControl& compareControl() { return m_compareControl; }
    QLineEdit* valueEdit() const { return m_valueEdit; }
    void onValueEdit();

    // The text without blanks and tabs at either end (line breaks stay).
    static QString trimmed(const QString& text);

protected:
    // The content criterion: its own operators and a field 180 wide that leaves the focus alone.
    enum class Kind { Text, Content };
    StringCriteriaView(QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                       Platform::NotificationCenter* center, Kind kind);

private:
    Platform::NotificationCenter* m_center;
    CriteriaCompareControl m_compareControl;
    QPointer<QLineEdit> m_valueEdit;
    Kind m_kind;
};

// The full-text criterion ("All Words", "Any Word", "Phrase", "Advanced", "Quick Search").
class ContentCriteriaView : public StringCriteriaView
{
    Q_OBJECT

public:
    static constexpr int FieldWidth = 180;

    ContentCriteriaView(QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                        Platform::NotificationCenter* center)
        : StringCriteriaView(view, criteria, center, Kind::Content)
    {
    }
};

// The quick-search criterion: its text shown read-only and kept unchanged.
class QuickSearchCriteriaView : public SearchCriteriaDataView
{
public:
    static constexpr int QuickSearchIndent = 4;

    // `config`: the server's quick-search settings, which the rebuilt criterion searches with.
    QuickSearchCriteriaView(QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                            std::shared_ptr<const DavClient::QuickSearchConfig> config);
    ~QuickSearchCriteriaView() override;

    void removeFromSuperview() override;
    std::shared_ptr<DavClient::SearchCriteriaData> criteriaData() const override;
    std::optional<QString> stringValue() const override { return QString::fromStdString(m_searchText); }
    bool isValid() const override { return true; }
    QLabel* textView() const { return m_textView; }

private:
    QPointer<QLabel> m_textView;
    std::string m_searchText;
    std::shared_ptr<const DavClient::QuickSearchConfig> m_config;
};

} // namespace VelLox::App
