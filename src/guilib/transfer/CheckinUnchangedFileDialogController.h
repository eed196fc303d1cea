#pragma once

#include "guilib/model/GuiDavObject.h"
#include "platform/Services.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace VelLox::Gui {

// A document whose local file has not changed: set tags (check in without new content) or undo the
// check-out, optionally for every further unchanged document of the run. Main thread.
class CheckinUnchangedFileDialogController : public QDialog
{
    Q_OBJECT

public:
    explicit CheckinUnchangedFileDialogController(const Platform::Services& services,
                                                  QWidget* parent = nullptr);

    void setInformativeText(const QString& text);
    void setApplyAllStatus(bool applyAll) { m_applyAll = applyAll; }
    bool applyAllStatus() const { return m_applyAll; }
    bool wantCheckin() const { return m_wantCheckin; }
    // Closed by Escape or its close button: neither button was taken.
    bool cancelled() const { return m_cancelled; }

    // Runs as a sheet on the window until a button ends it.
    void runModalWithWindow(QWidget* window, const GuiDavObjectPtr& document);

    void onApplyAll(bool checked) { m_applyAll = checked; }
    void onSetTags();
    void onCancelCheckout();

    // Escape and the close button answer neither button: see cancelled().
    void reject() override;

private:
    Platform::Services m_services;
    QCheckBox* m_applyAllButton;
    QPushButton* m_cancelCheckoutButton;
    QLabel* m_informationTextView;
    QPushButton* m_setTagButton;
    bool m_applyAll = true;
    bool m_wantCheckin = true;
    bool m_cancelled = false;
};

} // namespace VelLox::Gui
