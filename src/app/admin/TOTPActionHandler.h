#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QLineEdit;
class QMenu;
class QPoint;
class QWidget;

namespace VelLox::App {

// What the two-factor action menu needs of the form or window that owns a secret field. Main thread.
class TOTPActionDelegate
{
public:
    virtual ~TOTPActionDelegate() = default;
    // The new-user form: the menu then only offers to enter an existing secret.
    virtual bool isCreatingUser() const = 0;
    virtual QLineEdit* totpTextField() const = 0;
    virtual void setTotpSecret(const QString& secret) = 0;
    // Has the server e-mail the user the set-up of the secret it holds.
    virtual void sendTOTPemail() = 0;
};

// The pop-up menu behind the ellipsis button beside a two-factor secret field. Lives while its menu is
// shown. Main thread.
class TOTPActionHandler : public QObject
{
    Q_OBJECT

public:
    explicit TOTPActionHandler(TOTPActionDelegate* delegate, QObject* parent = nullptr);
    ~TOTPActionHandler() override;

    // Builds the menu as runAt shows it (tests read it without a modal loop).
    QMenu* menu();
    // Pops the menu up at `point` of `view` and returns when it closes.
    void runAt(const QPoint& point, QWidget* view);
    // Whether the item is enabled; every item but the e-mail one, which needs an empty secret field.
    bool validateMenuItem(const QAction* item) const;
    void validateMenu();

    void onGenerate();
    void onUseExisting();
    void onEmailQR();

    static bool isValidSecret(const QString& secret);

    QAction* generateItem() const { return m_generate; }
    QAction* useExistingItem() const { return m_useExisting; }
    QAction* emailItem() const { return m_email; }

private:
    TOTPActionDelegate* m_delegate;
    QMenu* m_menu = nullptr;
    QAction* m_generate = nullptr;
    QAction* m_useExisting = nullptr;
    QAction* m_email = nullptr;
};

} // namespace VelLox::App
