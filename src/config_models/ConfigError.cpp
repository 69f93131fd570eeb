/*
 * Formats a configuration fault like a traceback, with the trace places in stored order, outermost
 * caller first, and the kind and description last.
 */
#include "config_models/ConfigError.h"

namespace robo {

std::string exception_to_string(const ConfigError& excp)
{
    std::string report;
    for (std::size_t i = 0; i < excp.trace.size(); ++i) {
        const auto& at = excp.trace[i];
        if (i > 0) {
            report += '\n';
        }
        report += std::string("  ") + at.file_name() + ':' + std::to_string(at.line()) + " in " + at.function_name();
    }
    report += "\n  " + excp.kind + ' ' + excp.description;
    return report;
}

} // namespace robo
