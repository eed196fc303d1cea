#pragma once

#include "guilib/browser/LeafTreeViewItem.h"

namespace VelLox::Gui {

// A document's leaf row; it asks for a refresh of its document as soon as it exists and at every
// requestClientUpdate.
class DocumentTreeViewItem : public LeafTreeViewItem
{
public:
    DocumentTreeViewItem(GuiDavClient* client, GuiDavDocumentPtr document);

    const GuiDavDocumentPtr& davDocument() const { return m_davDocument; }
    void setDavDocument(const GuiDavDocumentPtr& document) { m_davDocument = document; }

    GuiDavObjectPtr rootDavObject() const override;
    void requestClientUpdate() override;

private:
    GuiDavDocumentPtr m_davDocument;
};

} // namespace VelLox::Gui
