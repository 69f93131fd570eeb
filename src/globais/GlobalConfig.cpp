/*
 * Binds the configuration file operations to the process-wide record, and offers the manual model
 * a callable that copies its section afresh at each call.
 */
#include "globais/GlobalConfig.h"

#include "config_models/ConfigFile.h"
#include "globais/Globais.h"

namespace robo {

bool loadconfig(SourceLocation caller)
{
    return loadconfig(globais().configs, caller);
}

ConfigLoadReport load_config_report(SourceLocation caller)
{
    return load_config_report(globais().configs, caller);
}

bool saveconfig(const std::string& file)
{
    return saveconfig(*globais().configs.snapshot(), file);
}

ManualSectionSource manual_section_source()
{
    return [] {
        ManualSection section;
        // Holding the snapshot keeps the section behind `manual` alive during the loop. Without a
        // "manual" section the result is empty.
        const auto record = globais().configs.snapshot();
        if (const ConfigSection* manual = record->find("manual")) {
            for (const auto& [name, value] : *manual) {
                section.push_back(ManualOption { name, value.variant() });
            }
        }
        return section;
    };
}

} // namespace robo
