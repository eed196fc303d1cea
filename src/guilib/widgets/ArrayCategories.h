#pragma once

#include <QList>

#include <optional>

namespace VelLox::Gui {

// The results of `transform` (element, index, stop flag) that are not nullopt, in element order; the
// index counts every element, also those whose result is dropped. Setting the flag stops after that one.
template <typename T, typename Transform> auto mapAndCompact(const QList<T>& list, Transform transform)
{
    using Result = typename std::invoke_result_t<Transform, const T&, qsizetype, bool&>::value_type;
    QList<Result> results;
    results.reserve(list.size());
    bool stop = false;
    for (qsizetype index = 0; index < list.size() && !stop; ++index)
        if (std::optional<Result> result = transform(list.at(index), index, stop))
            results.append(std::move(*result));
    return results;
}

} // namespace VelLox::Gui
