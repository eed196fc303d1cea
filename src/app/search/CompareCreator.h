#pragma once

#include "davlib/PropertyTypes.h"

namespace VelLox::App {

class CriteriaCompareControl;

// Fills an operator pop-up for the item type of a pick list: numbers get the number operators, everything
// else the text operators with "Is" selected. A pick list of pick lists is resolved through its own item
// type; one without an item type counts as text.
class CompareCreator : public Properties::IPropertyDispatcher
{
public:
    explicit CompareCreator(CriteriaCompareControl& control) : m_control(control) {}

    void process(const Properties::PropertyBaseType*) override { addStringItems(); }
    void process(const Properties::StringPropertyType*) override { addStringItems(); }
    void process(const Properties::CommentPropertyType*) override { addStringItems(); }
    void process(const Properties::IntegerPropertyType*) override;
    void process(const Properties::DecimalPropertyType*) override;
    void process(const Properties::PickListType* type) override;
    void process(const Properties::DatePropertyType*) override { addStringItems(); }
    void process(const Properties::DateRfc3339PropertyType*) override { addStringItems(); }
    void process(const Properties::FileSizePropertyType*) override;
    void process(const Properties::UserNamePropertyType*) override { addStringItems(); }
    void process(const Properties::TemplateNamePropertyType*) override { addStringItems(); }
    void process(const Properties::ContentSearchPropertyType*) override { addStringItems(); }
    void process(const Properties::QuickSearchPropertyType*) override { addStringItems(); }

    void addStringItems();

private:
    CriteriaCompareControl& m_control;
};

} // namespace VelLox::App
