#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace VelLox::Gui {
class GuiDavClient;
class QuickLookController;
} // namespace VelLox::Gui

namespace VelLox::App {

// What a report window asks of the main window controller that opened it. A window opened without one
// (the e-mail import settings' report) opens no documents and offers no Quick Look.
class ReportHost
{
public:
    virtual ~ReportHost() = default;

    // A tab on the document's folder with the document selected; `path` percent-encoded.
    virtual void gotoUrl(const QString& path) = 0;
    virtual std::shared_ptr<Gui::GuiDavClient> selectedServer() const = 0;
    virtual Gui::QuickLookController* quickLookController() const = 0;
    virtual QWidget* mainWindow() const = 0;
};

} // namespace VelLox::App
