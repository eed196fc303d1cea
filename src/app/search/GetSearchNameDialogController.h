#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace VelLox::App {

// Asks for a view's name and, for administrators, its scope (the user's own or shared by all users). OK is
// enabled while the validator accepts the name. Window-modal on the main window. Main thread.
class GetSearchNameDialogController : public QDialog
{
    Q_OBJECT

public:
    using Validator = std::function<bool(const QString&)>;

    static std::unique_ptr<GetSearchNameDialogController> create(QWidget* window = nullptr);
    explicit GetSearchNameDialogController(QWidget* window = nullptr);
    ~GetSearchNameDialogController() override;

    void setValidator(Validator validator);
    void setStringValue(const QString& text);
    QString stringValue() const;
    void setPrompt(const QString& prompt);
    void setTitle(const QString& title) { setWindowTitle(title); }
    void setTooltip(const QString& tooltip);
    void setRange(int start, int length);
    void setScopeEnabled(bool enabled);
    bool scopeEnabled() const { return m_scopeEnabled; }
    void setScopeIsGlobal(bool global);
    bool scopeIsGlobal() const;

    // Opens window-modally on `window` and returns at once; `completion` gets 1 for OK, 0 for Cancel.
    void runModalWithWindow(QWidget* window, std::function<void(int)> completion);
    void onOk();
    void onCancel();
    // Escape and the window's close box: as Cancel.
    void reject() override { onCancel(); }
    void controlTextDidChange();

    QPushButton* okButton() const { return m_okButton; }
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLabel* titleText() const { return m_titleText; }
    QRadioButton* scopeLocalButton() const { return m_scopeLocalButton; }
    QRadioButton* scopeGlobalButton() const { return m_scopeGlobalButton; }
    QWidget* scopeView() const { return m_scopeView; }

private:
    void updateOkButton();

    Validator m_validator;
    bool m_scopeEnabled = false;
    QPushButton* m_okButton;
    QLineEdit* m_nameEdit;
    QLabel* m_titleText;
    QRadioButton* m_scopeLocalButton;
    QRadioButton* m_scopeGlobalButton;
    QWidget* m_scopeView;
    std::function<void(int)> m_completion;
};

} // namespace VelLox::App
