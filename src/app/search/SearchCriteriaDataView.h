#pragma once

#include <QString>

#include <memory>
#include <optional>

class QBoxLayout;
class QWidget;

namespace VelLox::DavClient {
class SearchCriteriaData;
}

namespace VelLox::App {

// A criteria row's value editor, placed in the row's criteria area. Its controls are the state: every
// criteriaData call builds a new object from them. Main thread.
class SearchCriteriaDataView
{
public:
    virtual ~SearchCriteriaDataView() = default;

    // Takes every control of the editor out of the criteria area.
    virtual void removeFromSuperview() = 0;
    virtual std::shared_ptr<DavClient::SearchCriteriaData> criteriaData() const = 0;
    // The entry as text; nullopt where the editor has none (an unreadable size, no entry chosen).
    virtual std::optional<QString> stringValue() const = 0;
    virtual bool isValid() const = 0;

    // Appends `control` to the criteria area's row of controls, before its closing stretch.
    static void place(QWidget* area, QWidget* control, int stretch = 0);
    // The criteria area's layout: a row with a closing stretch, made on first use.
    static QBoxLayout* areaLayout(QWidget* area);
};

} // namespace VelLox::App
