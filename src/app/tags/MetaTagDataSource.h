#pragma once

#include "app/admin/AddRemoveDataSource.h"
#include "guilib/model/MetaTagArray.h"

namespace VelLox::App {

// The two-list editor's source for tags (list type 2): available tags, and chosen tags with a mandatory
// flag. Both lists hold OCMetaTag objects.
class MetaTagDataSource : public AddRemoveDataSource
{
public:
    // List type 2: tags.
    static constexpr int TagList = 2;
    // The chosen side's mandatory column, by identifier and by number.
    static const QString& mandatoryColumn();
    static constexpr int MandatoryColumn = 1;

    MetaTagDataSource();

    void setTags(const Gui::MetaTagArray& available, const Gui::MetaTagArray& selected);
    Gui::MetaTagArray includedTags() const;
    // Outside the chosen list nothing changes.
    void toggleMandatory(int index);
    // The mandatory column answers "1" or "0"; other columns the description.
    QString getDestForIndex(int index, int column) const override;
    QString getDestForIndex(int index, const QString& column) const;
    // The mandatory state of a chosen tag, false outside the list.
    bool isMandatoryAt(int index) const;

    QString displayNameForObject(const AddRemoveObject& object) const override;
    QString tagNameOfObject(const AddRemoveObject& object) const override;
};

} // namespace VelLox::App
