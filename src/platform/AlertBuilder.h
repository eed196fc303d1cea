#pragma once

#include "platform/Alerts.h"

#include <QPixmap>

#include <memory>

class QMessageBox;

namespace VelLox::Platform {

// Makes the alert dialog of a request without running it, so that the running (modal or sheet) stays with
// Alerts and a test can look at the very dialog the user would see.
class AlertBuilder
{
public:
    // The check box is named "alertCheckBox", the text field "alertTextField".
    static std::unique_ptr<QMessageBox> build(const AlertRequest& request, QWidget* parent);
    // What the user chose in a closed alert made by build.
    static AlertAnswer answer(const QMessageBox& box);
    // The alert's icon drawn at `side` points for `ratio` device pixels a point: sharp at any scale, where
    // the style's bitmaps are only enlarged.
    static QPixmap icon(AlertStyle style, int side, qreal ratio);
    // A question's picture (a blue disc with "?"), drawn the same way for windows that ask one.
    static QPixmap questionIcon(int side, qreal ratio);
};

} // namespace VelLox::Platform
