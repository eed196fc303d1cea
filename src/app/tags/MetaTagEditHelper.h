#pragma once

#include <QSize>

class QLabel;

namespace VelLox::App {

// The small mark beside a tag that says whether it is valid: "Tick mark" or "Cross mark".
class MetaTagEditHelper
{
public:
    // A new label showing the valid mark; the flag is not used.
    static QLabel* createMandatoryIndicator(bool unused);
    static void updateMandatoryIndicator(QLabel* view, bool isValid);
    static QSize mandatoryIndicatorSize() { return {16, 16}; }
};

} // namespace VelLox::App
