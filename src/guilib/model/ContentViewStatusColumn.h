/*
 * Declares a column whose cells hold an image and no text. It is also a base: a subclass reaches
 * the same image source through images() and overrides what it shows.
 */
#pragma once

#include "guilib/model/ContentViewColumn.h"

namespace VelLox::Gui {

class StatusImageSource;

// A narrow fixed column of the objects' status images.
class ContentViewStatusColumn : public ContentViewColumn
{
public:
    static constexpr double Width = 24;

    explicit ContentViewStatusColumn(StatusImageSource* images) : m_images(images) {}
    static std::shared_ptr<ContentViewStatusColumn> createWithDavClient(StatusImageSource* images)
    {
        return std::make_shared<ContentViewStatusColumn>(images);
    }

    // ContentViewHelper keys its columns by this identifier, so a subclass needs one of its own to
    // stand beside this column.
    QString columnid() const override { return QStringLiteral("_vellox_status"); }
    void setupTableColumn(ContentViewTableColumn& column) const override;
    QVariant dataForDavObject(const GuiDavObjectPtr& object, int role, bool selected) const override;
    QString stringForDavObject(const GuiDavObjectPtr&) const override { return {}; }

protected:
    StatusImageSource* images() const { return m_images; }

private:
    // May be null, which means no images; it is never deleted here.
    StatusImageSource* m_images;
};

} // namespace VelLox::Gui
