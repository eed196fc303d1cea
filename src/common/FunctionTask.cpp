/*
 * Forwards both forms of execute() to the stored callable, moving the stop token in when one is
 * given.
 */
#include "common/FunctionTask.h"

namespace VelLox {

void FunctionTask::execute()
{
    m_function();
}

void FunctionTask::execute(std::stop_token token)
{
    m_function(std::move(token));
}

std::string FunctionTask::toString() const
{
    return "Miscellaneous FunctionTask";
}

} // namespace VelLox
