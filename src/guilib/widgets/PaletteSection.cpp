/*
 * Ties a header to a body: a click on the header animates the body, while a state set from code
 * applies at once.
 */
#include "guilib/widgets/PaletteSection.h"

#include "guilib/widgets/PaletteBodyController.h"
#include "guilib/widgets/PaletteHeaderView.h"

namespace VelLox::Gui {

PaletteSection::PaletteSection(PaletteBodyController* body, const QString& title, int state, QObject* parent)
    : QObject(parent), m_header(new PaletteHeaderView(title, state)), m_body(body)
{
    m_body->setParent(this);
    m_header->setToggle([this](int newState) { m_body->updateState(newState, true); });
    // This first update also makes the body's view, so a new section already has it loaded.
    m_body->updateState(state, false);
}

PaletteSection::~PaletteSection()
{
    // A header never laid out in a palette has no other owner.
    if (m_header && !m_header->parent())
        delete m_header;
}

int PaletteSection::state() const
{
    return m_header->state();
}

void PaletteSection::setState(int state)
{
    m_header->setState(state);
    // The header's callback runs only on clicks, so the body has to be told separately.
    m_body->updateState(state, false);
}

} // namespace VelLox::Gui
