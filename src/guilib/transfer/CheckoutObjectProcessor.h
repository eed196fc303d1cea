#pragma once

#include "guilib/transfer/ViewObjectProcessor.h"

namespace VelLox::Gui {

// Checks the selected documents out and downloads them, with the questions of the view.
class CheckoutObjectProcessor : public ViewObjectProcessor
{
public:
    static std::shared_ptr<CheckoutObjectProcessor> createWithClient(GuiDavClient& client);
    explicit CheckoutObjectProcessor(GuiDavClient& client);
    ~CheckoutObjectProcessor() override;

    std::shared_ptr<DavClient::MonitoredTask> makeTaskForObject(const GuiDavObjectPtr& object,
                                                                const QString& path) override;
    QString titleForFileName(const QString& name) const override;
    QString verbPastTense() const override;
    bool isCheckout() const override { return true; }
};

} // namespace VelLox::Gui
