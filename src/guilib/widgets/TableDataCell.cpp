#include "guilib/widgets/TableDataCell.h"

namespace VelLox::Gui {

void TableDataCell::setValidator(Validator validator, QObject* target)
{
    m_validator = std::move(validator);
    m_validatorTarget = target;
}

std::optional<bool> TableDataCell::validate(TableViewWithPopup* table)
{
    if (!m_validator)
        return std::nullopt;
    if (!m_validatorTarget)
        return false;
    try {
        return m_validator(table, this);
    } catch (...) {
        // A validator that fails counts as a failed validation; the table shows no alert of its own.
        return false;
    }
}

} // namespace VelLox::Gui
