#pragma once

#include <QIcon>
#include <QString>

#include <memory>

namespace VelLox::Gui {

// The provider of a heading list (an e-mail import connection or manager).
class NSTableViewExDataParent
{
public:
    virtual ~NSTableViewExDataParent() = default;
    // Whether add and remove buttons are offered in its list at all.
    virtual bool canNudge() const = 0;
    // The picture of a row by base name ("<name>-selected" for the highlighted row); an empty name asks
    // for the provider's fallback picture.
    virtual QIcon getImage(const QString& name) const
    {
        Q_UNUSED(name);
        return {};
    }
};

// One row of a heading list: a heading row when its sub-heading is empty, else a detail row under the
// heading above it. The owner builds the rows; the list writes `row`, `image` and `isSelected`.
struct NSTableViewExData
{
    // Every ".png" is taken out of an image name that ends in ".png".
    static std::shared_ptr<NSTableViewExData>
    initWithHeading(const QString& heading, const QString& imageName, const QString& subheading,
                    std::shared_ptr<const NSTableViewExDataParent> dataprovider)
    {
        auto data = std::make_shared<NSTableViewExData>();
        data->heading = heading;
        data->imageName = imageName;
        if (data->imageName.endsWith(QStringLiteral(".png")))
            data->imageName.remove(QStringLiteral(".png"));
        data->subheading = subheading;
        data->parameterForOnAdd = QStringLiteral("");
        data->provider = std::move(dataprovider);
        data->parent = data->provider.get();
        return data;
    }

    bool isHeading() const { return subheading.isEmpty(); }

    QString heading;
    QString subheading;
    QIcon image;
    QString imageName;
    // Kept for the owner; the list never reads them.
    QString parameterForOnAdd;
    QIcon nudgeImage;
    // Set by the list before the cell shows the row.
    int row = 0;
    bool canAdd = false;
    bool canRemove = false;
    bool canExpand = false;
    bool isExpanded = false;
    bool isSelected = false;
    bool isDeleted = false;
    // Not owned, unless `provider` holds it (rows made by initWithHeading keep their provider alive).
    const NSTableViewExDataParent* parent = nullptr;
    std::shared_ptr<const NSTableViewExDataParent> provider;

    bool parentCanNudge() const { return parent && parent->canNudge(); }
};

} // namespace VelLox::Gui
