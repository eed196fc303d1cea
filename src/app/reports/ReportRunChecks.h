#pragma once

#include "app/reports/ReportDefinition.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VelLox::App {

// The checks a report passes before it is sent. Each answers the message of the alert that stops the run,
// or nothing when the run may go on.
namespace ReportRunChecks {

// The query must start with "select" (any case) and hold no semicolon.
std::optional<QString> checkQuery(const QString& sql);
// A value must match its parameter's regular expression as a whole. An expression that does not compile
// stops the run naming the parameter.
std::optional<QString> checkValue(const aParameter& parameter);
// A value must hold no semicolon.
std::optional<QString> checkSemicolon(const aParameter& parameter);
// The search terms of the definition's only "contents" element: none repeated, at least one.
std::optional<QString> checkContents(const ReportDefinition& definition);

// The header: the trimmed description with each parameter's id replaced by its value, in order.
QString headerText(const QString& description, const std::vector<aParameter>& parameters);
// The pairs sent: every parameter in order, each "'" doubled.
std::vector<std::pair<std::string, std::string>> wireParameters(const std::vector<aParameter>& parameters);

} // namespace ReportRunChecks
} // namespace VelLox::App
