#pragma once

#include "app/search/CriteriaCompareControl.h"
#include "app/search/SearchCriteriaDataView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QPointer>

#include <cstdint>

namespace VelLox::App {

// The common base of the number criteria: an operator and a field 80 wide holding the text as typed.
class ComparableNumberView : public QObject
{
    Q_OBJECT

public:
    static constexpr int FieldWidth = 80;

    ~ComparableNumberView() override;

    CriteriaCompareControl& compareControl() { return m_compareControl; }
    QLineEdit* valueEdit() const { return m_valueEdit; }
    int valueWidth() const;
    void setValueWidth(int width);
    void onValueEdit();

protected:
    ComparableNumberView(QWidget* view, Platform::NotificationCenter* center);
    // The most derived editor calls it once: fills the operators, places the field, loads the data.
    void build(const std::shared_ptr<DavClient::SearchCriteriaData>& criteria);
    virtual void addCompareControls();
    std::shared_ptr<DavClient::SearchCondition> selectedCondition() const;
    QString text() const;
    void removeControls();

    QWidget* m_view;
    Platform::NotificationCenter* m_center;

private:
    CriteriaCompareControl m_compareControl;
    QPointer<QLineEdit> m_valueEdit;
};

// A signed 32-bit whole number.
class IntegerCriteriaView : public ComparableNumberView, public SearchCriteriaDataView
{
    Q_OBJECT

public:
    IntegerCriteriaView(QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                        Platform::NotificationCenter* center);

    void removeFromSuperview() override { removeControls(); }
    std::shared_ptr<DavClient::SearchCriteriaData> criteriaData() const override;
    std::optional<QString> stringValue() const override { return text(); }
    bool isValid() const override;
};

// A finite decimal number.
class DecimalCriteriaView : public ComparableNumberView, public SearchCriteriaDataView
{
    Q_OBJECT

public:
    DecimalCriteriaView(QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                        Platform::NotificationCenter* center);

    void removeFromSuperview() override { removeControls(); }
    std::shared_ptr<DavClient::SearchCriteriaData> criteriaData() const override;
    std::optional<QString> stringValue() const override { return text(); }
    bool isValid() const override;

protected:
    DecimalCriteriaView(QWidget* view, Platform::NotificationCenter* center);
    void addCompareControls() override;
};

// One entry of the file-size units.
class FileSizeItemData
{
public:
    struct FileSizeItemRawData
    {
        const char* description;
        std::int64_t unit;
    };
    explicit FileSizeItemData(const FileSizeItemRawData& data) : m_data(data) {}
    QString description() const { return QString::fromLatin1(m_data.description); }
    std::int64_t unit() const { return m_data.unit; }

    // bytes, KB, MB, GB.
    static const FileSizeItemRawData fileSizeItems[];

private:
    FileSizeItemRawData m_data;
};

// A decimal number of bytes, KB, MB or GB; the value searched is the byte count.
class FileSizeCriteriaView : public DecimalCriteriaView
{
    Q_OBJECT

public:
    static constexpr int FieldWidth = 100;
    static constexpr int UnitWidth = 100;

    FileSizeCriteriaView(QWidget* view, const std::shared_ptr<DavClient::SearchCriteriaData>& criteria,
                         Platform::NotificationCenter* center);

    void removeFromSuperview() override;
    std::shared_ptr<DavClient::SearchCriteriaData> criteriaData() const override;
    // The byte count; nullopt for a text that is no number or a count beyond the signed 64-bit range.
    std::optional<QString> stringValue() const override;
    bool isValid() const override { return stringValue().has_value(); }

    QComboBox* sizePopup() const { return m_sizePopup; }
    void selectUnits(std::int64_t unit);
    std::int64_t selectedUnit() const;
    void onPopupUnit();

protected:
    void addCompareControls() override;

private:
    QPointer<QComboBox> m_sizePopup;
    std::vector<FileSizeItemData> m_units;
};

} // namespace VelLox::App
