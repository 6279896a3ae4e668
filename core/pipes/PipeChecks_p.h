#pragma once

// The argument checks of the text tools that take arguments, which Formatters::argumentProblem
// runs for the rows that name them (TextToolArguments.cpp). Private to the pipe library.

#include "core/syntax/Expression.h"

#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace Formatters::detail {

std::optional<QString> wrapProblem(const std::vector<PipeArg>& args);
std::optional<QString> replaceProblem(const std::vector<PipeArg>& args);
std::optional<QString> matchesProblem(const std::vector<PipeArg>& args);
std::optional<QString> caseProblem(const std::vector<PipeArg>& args);
std::optional<QString> diffProblem(const std::vector<PipeArg>& args);
std::optional<QString> parseProblem(const std::vector<PipeArg>& args);

} // namespace Formatters::detail
} // namespace merrowby
