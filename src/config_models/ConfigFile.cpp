/*
 * Loads, checks, repairs and saves the configuration file. A load parses the file once, fills the
 * store from the result and then checks that same result, so after a failed check the store holds
 * what was read while the file has been reset. A save lays the record over the document already in
 * the file and replaces the file through write_file_atomically.
 */
#include "config_models/ConfigFile.h"

#include "config_models/AtomicFile.h"
#include "config_models/ConfigChecks.h"
#include "config_models/ConfigDefaults.h"
#include "config_models/IniDocument.h"
#include "util/ReadFile.h"
#include "util/Text.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

namespace robo {

namespace {

namespace fs = std::filesystem;

const fs::path kConfigFile = "Config.ini";
const fs::path kBackupFile = "Config.ini.bak";

bool isRegularFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string defaultText()
{
    std::string text;
    for (const char c : config_default) {
        if (c == '\n') {
            text += kLineEnd;
        } else {
            text += c;
        }
    }
    return text;
}

bool writeDefaultText(const fs::path& path)
{
    return write_file_atomically(path, defaultText());
}

// The damaged file is kept beside the default that replaces it, so that the
// user's settings are not lost without trace. Moving it needs no read access,
// so even a file that cannot be read is kept.
// True when the damaged file was kept.
bool replaceDamagedConfig()
{
    std::error_code ec;
    bool kept = false;
    if (fs::exists(kConfigFile, ec)) {
        // The rename replaces an earlier Config.ini.bak, so only the latest damaged file is kept.
        // The default text is written whether or not the rename worked; the result tells the
        // caller which it was.
        fs::rename(kConfigFile, kBackupFile, ec);
        kept = !ec;
    }
    writeDefaultText(kConfigFile);
    return kept;
}

IniParseResult parseConfigFile()
{
    // A file that cannot be read counts as empty text, which cannot pass the check and so leads to
    // the repair.
    return parse_ini(read_file(kConfigFile).value_or(std::string {}));
}

// Checks `parsed`, the content of "Config.ini" as just read.
ConfigLoadReport testConfigFile(const IniParseResult& parsed, std::vector<SourceLocation> callers)
{
    std::optional<ConfigError> error;
    if (!parsed.document) {
        // Section and option stay empty, which damaged_config_line takes as the sign of an
        // unparsable file.
        error = ConfigError { "ParsingError", "File contains parsing errors: 'Config.ini': " + parsed.error,
            { SourceLocation::current() } };
    } else {
        error = first_config_fault(*parsed.document);
    }
    if (!error) {
        return {};
    }
    // Callers go in front, so a failed load lists its caller, then load_config_report, then the
    // failed check.
    error->trace.insert(error->trace.begin(), callers.begin(), callers.end());
    const bool kept = replaceDamagedConfig();
    std::cout << exception_to_string(*error) << '\n' << std::flush;
    return { false, std::move(error), kept };
}

ConfigSection typedSection(const std::string& fileSection, const OrderedMap<std::string>& options)
{
    ConfigSection section;
    for (const auto& [name, text] : options) {
        section[name] = ConfigValue::from_text(text);
    }
    // Every option the robot may read is present, even when a hand-edited
    // file left out one that the check does not cover.
    if (const ConfigSection* defaults = default_text_record().find(to_lower(fileSection))) {
        // Only absent names are filled in: an MT4 section without "local" gets ./lista.txt, while
        // an option that is there but empty stays empty. A section unknown to the default text is
        // left as read.
        for (const auto& [name, value] : *defaults) {
            if (!section.contains(name)) {
                section[name] = value;
            }
        }
    }
    return section;
}

} // namespace

bool loadconfig(ConfigStore& configs, SourceLocation caller)
{
    return load_config_report(configs, caller).passed;
}

ConfigLoadReport load_config_report(ConfigStore& configs, SourceLocation caller)
{
    // A load that finds a valid file writes nothing, so leftovers would stay if only writes
    // removed them.
    remove_leftover_temporaries(kConfigFile);
    if (!isRegularFile(kConfigFile)) {
        writeDefaultText(kConfigFile);
    }
    const IniParseResult parsed = parseConfigFile();
    if (parsed.document) {
        for (const auto& [name, options] : *parsed.document) {
            // Sections are swapped in one by one, so a reader can meet new sections beside old
            // ones during a load. Sections missing from the file keep their earlier content in the
            // store.
            configs.replace_section(to_lower(name), typedSection(name, options));
        }
    }
    return testConfigFile(parsed, { caller, SourceLocation::current() });
}

bool testerconfig(SourceLocation caller)
{
    // No store is touched. A missing file is not created beforehand as in a load: it fails the
    // check, and the repair then writes the default.
    return testConfigFile(parseConfigFile(), { caller }).passed;
}

std::string damaged_config_line(const ConfigLoadReport& report)
{
    if (report.passed || !report.fault) {
        return {};
    }
    const ConfigError& fault = *report.fault;
    const std::string where = "[" + fault.section + "]";
    std::string what;
    // The emptiness tests must come before the kind: a parse failure has neither name, a missing
    // section has no option.
    if (fault.section.empty()) {
        what = "Config.ini ilegível (fora do formato INI)";
    } else if (fault.option.empty()) {
        what = "Config.ini: falta a seção " + where;
    } else if (fault.kind == "NoOptionError") {
        what = "Config.ini: falta a opção " + fault.option + " na seção " + where;
    } else {
        what = "Config.ini: valor inválido na opção " + fault.option + " da seção " + where;
    }
    return what
        + (report.backup_kept ? "; o arquivo danificado foi guardado como Config.ini.bak."
                              : "; não foi possível guardar o arquivo danificado como Config.ini.bak.");
}

bool saveconfig(const ConfigRecord& record, const std::string& file)
{
    if (!isRegularFile(file)) {
        writeDefaultText(file);
    }
    // Called for its repair, so the result is dropped. It checks "Config.ini" even when `file`
    // names another file.
    testConfigFile(parseConfigFile(), { SourceLocation::current() });

    // Read afresh, because the repair above may just have replaced the file.
    IniParseResult parsed = parse_ini(read_file(file).value_or(std::string {}));
    if (!parsed.document) {
        parsed = parse_ini(config_default);
    }
    IniDocument& document = *parsed.document;
    for (const auto& [sectionName, options] : record) {
        // "soros" in the record lands on [SOROS] in the file. Sections and options that the record
        // lacks keep the file's values.
        auto& target = document[to_upper(sectionName)];
        for (const auto& [name, value] : options) {
            target[name] = value.str();
        }
    }
    return write_file_atomically("./" + file, write_ini(document));
}

} // namespace robo
