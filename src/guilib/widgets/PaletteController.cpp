/*
 * Stacks the header and body of each section in one column view that is built on first request.
 * Sections added earlier wait in the list, and later ones go straight into the stack, so either
 * way they appear in the order added.
 */
#include "guilib/widgets/PaletteController.h"

#include "guilib/widgets/FlippedStackView.h"
#include "guilib/widgets/PaletteBodyController.h"
#include "guilib/widgets/PaletteHeaderView.h"
#include "guilib/widgets/PaletteSection.h"

namespace VelLox::Gui {

PaletteController::PaletteController(QObject* parent) : QObject(parent) {}

PaletteController::~PaletteController()
{
    // The stack is the owner's to show; one nobody took is ours.
    if (m_stackView && !m_stackView->parent())
        delete m_stackView;
}

FlippedStackView* PaletteController::view()
{
    if (!m_stackView) {
        m_stackView = new FlippedStackView;
        m_stackView->setObjectName(QStringLiteral("palette"));
        m_stackView->resize(320, 200);
        for (PaletteSection* section : m_sections)
            setupSection(section);
    }
    return m_stackView;
}

void PaletteController::addSection(PaletteSection* section)
{
    // The controller becomes the section's parent and so deletes it.
    section->setParent(this);
    m_sections.append(section);
    if (m_stackView)
        setupSection(section);
}

// Needs the stack to exist. The header goes in before the body, so that the body opens beneath its
// own title.
void PaletteController::setupSection(PaletteSection* section)
{
    m_stackView->addViewInTopGravity(section->header());
    m_stackView->addViewInTopGravity(section->body()->view());
}

} // namespace VelLox::Gui
