#pragma once

#include "app/history/DavGuiAction_MakeSpecial.h"

#include <memory>

namespace VelLox::Platform {
class PrintPanel;
}

namespace VelLox::App {

// "Print Special": the stamped copy through the print panel. A stamped .docx is turned into a PDF by the
// office suite first ("not available" without one). Main thread.
class GuiAction_printSpecial : public DavGuiAction_MakeSpecial
{
public:
    static std::shared_ptr<GuiAction_printSpecial> createWithController(Gui::GuiActionController* controller);
    explicit GuiAction_printSpecial(Gui::GuiActionController* controller);
    ~GuiAction_printSpecial() override;

    // The panel the copy is printed through; by default the print dialog. Not owned.
    void setPrintPanel(Platform::PrintPanel* panel) { m_panel = panel; }
    // A print run is going: its pages are being sent.
    bool printing() const { return m_printing; }

protected:
    void setFileURL(const QString& path) override;

private:
    void print(const QString& pdf);

    Platform::PrintPanel* m_panel = nullptr;
    std::unique_ptr<Platform::PrintPanel> m_ownPanel;
    bool m_printing = false;
};

// "Attach Special": a new message with the stamped copy attached; the "EMail" event follows once the
// composer accepted. The copy stays until quit, since the composer may read it after the call returned.
class GuiAction_createEmailSpecial : public DavGuiAction_MakeSpecial
{
public:
    static std::shared_ptr<GuiAction_createEmailSpecial> createWithController(Gui::GuiActionController* controller);
    using DavGuiAction_MakeSpecial::DavGuiAction_MakeSpecial;

    // The stamping command's rule, and mail automation on: without it there is no mail program to take
    // the copy, as for Mail as Attachment.
    bool can() override;
    bool createEmailWithUrl(const QString& path);

protected:
    void setFileURL(const QString& path) override;
};

// "Download Special": opens the stamped copy in its default application, or says "Can't open".
class DavGuiAction_DownloadSpecial : public DavGuiAction_MakeSpecial
{
public:
    static std::shared_ptr<DavGuiAction_DownloadSpecial> createWithController(Gui::GuiActionController* controller);
    using DavGuiAction_MakeSpecial::DavGuiAction_MakeSpecial;

    void openFileWithURL(const QString& path);

protected:
    void setFileURL(const QString& path) override;
};

} // namespace VelLox::App
