#pragma once

#include "app/admin/AddRemoveDataSource.h"
#include "guilib/model/MetaTagArray.h"

namespace VelLox::App {

// The two-list editor's source for tags: available tags, and chosen tags with a mandatory flag.
class MetaTagDataSource : public AddRemoveDataSource
{
public:
    static const QString& mandatoryColumn();

    MetaTagDataSource();

    void setTags(const Gui::MetaTagArray& available, const Gui::MetaTagArray& selected);
    Gui::MetaTagArray includedTags() const;
    // Outside the chosen list nothing changes.
    void toggleMandatory(int index);
    // The "mandatory" column answers "1" or "0"; other columns the description.
    QString getDestForIndex(int index, const QString& column) const override;
    // The mandatory state of a chosen tag, false outside the list.
    bool isMandatoryAt(int index) const;
};

} // namespace VelLox::App
