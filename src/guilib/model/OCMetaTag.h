#pragma once

#include "guilib/model/OCChoice.h"

#include <QString>

#include <memory>

namespace VelLox::Properties {
class IPropertyContext;
class MetaTag;
} // namespace VelLox::Properties

namespace VelLox::Gui {

class OCMetaTag;
using OCMetaTagPtr = std::shared_ptr<OCMetaTag>;

// A tag a folder asks its documents to carry. The names are taken when the wrapper is made; the
// mandatory flag lives on the shared core tag, so every holder sees a change.
class OCMetaTag
{
public:
    static OCMetaTagPtr createWithTag(const std::shared_ptr<Properties::MetaTag>& tag);
    explicit OCMetaTag(std::shared_ptr<Properties::MetaTag> tag);

    const QString& tagName() const { return m_tagName; }
    const QString& displayName() const { return m_displayName; }
    std::shared_ptr<Properties::MetaTag> metaTag() const { return m_metaTag; }

    bool isMandatory() const;
    void setIsMandatory(bool mandatory);
    void toggleMandatory() { setIsMandatory(!isMandatory()); }
    bool isValidString(const QString& text) const;
    // The definition's own choices; its script is not run here.
    OCChoiceList choicesWithContext(const std::shared_ptr<const Properties::IPropertyContext>& context) const;
    QString defaultValue() const;

private:
    std::shared_ptr<Properties::MetaTag> m_metaTag;
    QString m_tagName;
    QString m_displayName;
};

} // namespace VelLox::Gui
