#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QPropertyAnimation>

namespace VelLox::Gui {

// The body of a palette section: a view that opens to its expanded height and closes to 0, animated or
// at once. Subclasses supply the view (makeView). Main thread.
class PaletteBodyController : public QObject
{
    Q_OBJECT

public:
    static constexpr int AnimationMilliseconds = 200;

    explicit PaletteBodyController(QObject* parent = nullptr);
    ~PaletteBodyController() override;

    // Made on first use; its height then becomes the expanded height and the height constraint.
    QWidget* view();
    bool isViewLoaded() const { return m_view != nullptr; }
    double expandedHeight() const { return m_expandedHeight; }
    void setExpandedHeight(double height) { m_expandedHeight = height; }
    // The height the body is held at (the constraint's constant).
    int heightConstraint() const;
    void setHeightConstraint(int height);

    void updateState(int state, bool animated);
    bool isAnimating() const { return m_animation != nullptr; }

protected:
    virtual QWidget* makeView();
    virtual void viewDidLoad();

private:
    QPointer<QWidget> m_view;
    double m_expandedHeight = 0;
    QPointer<QPropertyAnimation> m_animation;
};

} // namespace VelLox::Gui
