#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

namespace VelLox::Gui {

// The MD5 digest of the text's UTF-8 bytes up to the first NUL, as 32 upper-case hexadecimal digits.
QString md5String(const QString& text);

// Moves one element in place; `to` is an insertion position counted before the move. The elements between
// shift by one. Indexes must be valid (`to` may equal the count).
template <typename T> void moveObjectAtIndex(QList<T>& list, qsizetype from, qsizetype to)
{
    const qsizetype target = from < to ? to - 1 : to;
    list.move(from, target);
}

} // namespace VelLox::Gui
