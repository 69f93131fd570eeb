/*
 * Runs the loading, checking and saving of Config.ini on real files. Each test gets its own
 * temporary folder as working directory, since the functions under test are mostly called without
 * a path, and their printed output is captured for comparison. Typical tests write a file, load it
 * into a store, and look at the store, the file left on disk and the backup beside it. The saving
 * tests close the circle by loading the result into a fresh store.
 */
#include "config_models/ConfigFile.h"
#include "config_models/ConfigDefaults.h"
#include "config_models/ConfigError.h"
#include "config_models/IniDocument.h"

#include "support/TempDir.h"
#include "util/Text.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>

namespace robo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Changes the first occurrence only. A missing `from` fails the test, since the case would
// otherwise run on unchanged text and prove nothing.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto pos = text.find(from);
    EXPECT_NE(pos, std::string::npos) << from;
    if (pos != std::string::npos) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

// The default text without the section that starts at `header`.
std::string withoutSection(const std::string& header)
{
    std::string text(config_default);
    const auto start = text.find(header);
    // The section ends at the line break before the next header; the + 1 takes that break away as
    // well, so the next "[" moves to where this header stood. The last section, such as [MANUAL],
    // has no header after it and is cut to the end of the text.
    const auto end = text.find("\n[", start + 1);
    return text.erase(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// A new fixture is built for each test, so no file or backup passes from one test to another.
// Within a test they stay, which is why some loops remove the backup themselves.
class ConfigFileTest : public ::testing::Test
{
protected:
    std::string file(const std::string& name) const { return TempDir::read(m_dir / name); }
    void writeFile(const std::string& name, const std::string& content) const { TempDir::write(m_dir / name, content); }
    bool exists(const std::string& name) const { return fs::exists(m_dir / name); }

    // Runs `f` and keeps what it printed.
    template <typename F> auto capturing(F f)
    {
        ::testing::internal::CaptureStdout();
        auto result = f();
        // Replaces the output of the call before, so m_printed must be looked at before the next
        // capture.
        m_printed = ::testing::internal::GetCapturedStdout();
        return result;
    }

    std::vector<std::string> folderContent() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order, so the names are sorted to be comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_dir;
    // Declared after m_dir, whose path it needs, and therefore destroyed before the folder is.
    test::WorkingDirScope m_cwd { m_dir.path() };
    std::string m_printed;
};

// A missing file is not a failure: the load writes the default text, passes and prints nothing.
// The store starts with the memory defaults, where tipo is "Corretora" and delay 5, so "taxa" and
// 2 show that the values came from the new file.
TEST_F(ConfigFileTest, FirstLoadCreatesTheDefaultFileAndTakesItsValues)
{
    ConfigStore configs(default_config_record());
    EXPECT_TRUE(capturing([&] { return loadconfig(configs); }));
    EXPECT_EQ(file("Config.ini"), config_default);
    EXPECT_EQ(m_printed, "");
    EXPECT_EQ(configs.get("resultado", "tipo")->str(), "taxa");
    EXPECT_EQ(configs.get("resultado", "delay"), ConfigValue(std::int64_t { 2 }));
    EXPECT_EQ(configs.get("mt4", "local")->str(), "./lista.txt");
    EXPECT_EQ(configs.get("gerenciamento", "banca"), ConfigValue(200.0));
    // Neither a backup nor a temporary file may be left behind.
    EXPECT_EQ(folderContent(), std::vector<std::string> { "Config.ini" });
}

// Runs the check alone, without a store. A file that passes must stay byte for byte as it was; one
// that fails is moved to the backup and replaced by the default text.
TEST_F(ConfigFileTest, CheckerAcceptsAndRejectsByItsRules)
{
    const std::string base(config_default);
    // The cases are edits of the default text. A choice outside its list is reported as the failed
    // conversion of 'erro', not with the value the user wrote. In the case with two faults banca
    // is reported although [LOGIN] comes first in the file, so the order of the checks counts, not
    // that of the lines.
    const struct
    {
        const char* name;
        std::string text;
        const char* failure; // expected end of the report; empty when the file passes
    } cases[] = {
        { "defaults", base, "" },
        { "whole number written as float", replaced(base, "dia = 1\n", "dia = 1.0\n"),
            "ValueError invalid literal for int() with base 10: '1.0'" },
        { "whole number with sign", replaced(base, "dia = 1\n", "dia = +3\n"), "" },
        { "whole number beyond 64 bits", replaced(base, "dia = 1\n", "dia = 99999999999999999999\n"),
            "ValueError invalid literal for int() with base 10: '99999999999999999999'" },
        { "number", replaced(base, "banca = 200.00", "banca = -1.5e3"), "" },
        { "not a number", replaced(base, "banca = 200.00", "banca = abc"),
            "ValueError could not convert string to float: 'abc'" },
        { "number beyond the floating-point range", replaced(base, "stop_loss = 10.00", "stop_loss = 1e999"),
            "ValueError could not convert string to float: '1e999'" },
        { "infinity is not a plain number", replaced(base, "stop_win = 10.00", "stop_win = inf"),
            "ValueError could not convert string to float: 'inf'" },
        { "tipo_stop keeps its case", replaced(base, "tipo_stop = Valor", "tipo_stop = valor"),
            "ValueError could not convert string to float: 'erro'" },
        { "select_type ignores case", replaced(base, "select_type = Maior Payout", "select_type = DIGITAL"), "" },
        { "select_type with accent in upper case",
            replaced(base, "select_type = Maior Payout", "select_type = BINÁRIA"), "" },
        { "flag in capitals", replaced(base, "mt4 = False", "mt4 = TRUE"), "" },
        { "flag as a word", replaced(base, "pre_stop_loss = True", "pre_stop_loss = yes"),
            "ValueError could not convert string to float: 'erro'" },
        { "result type in other letters", replaced(base, "tipo = taxa", "tipo = Corretora"), "" },
        { "account mode in other letters", replaced(base, "modo = demo", "modo = Real"), "" },
        { "unknown account mode", replaced(base, "modo = demo", "modo = live"),
            "ValueError could not convert string to float: 'erro'" },
        { "any e-mail", replaced(base, "email = ''", "email = 12345"), "" },
        { "untested option holds anything", replaced(base, "restaurar_lucro = 100", "restaurar_lucro = muito"), "" },
        { "no MANUAL section", withoutSection("[MANUAL]"), "" },
        { "no MT4 section", withoutSection("[MT4]"), "NoSectionError No section: 'MT4'" },
        { "section header in lower case", replaced(base, "[LOGIN]", "[login]"), "NoSectionError No section: 'LOGIN'" },
        { "no e-mail option", replaced(base, "email = ''\n", ""),
            "NoOptionError No option 'email' in section: 'LOGIN'" },
        { "first failure in check order wins",
            replaced(replaced(base, "modo = demo", "modo = x"), "banca = 200.00", "banca = y"),
            "ValueError could not convert string to float: 'y'" },
        { "extra section", base + "[EXTRA]\nx = 1\n", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A backup left by an earlier case would make a passing case look as if it had been
        // refused.
        fs::remove(m_dir / "Config.ini.bak");
        writeFile("Config.ini", c.text);
        const bool passed = capturing([] { return testerconfig(); });
        const std::string failure = c.failure;
        EXPECT_EQ(passed, failure.empty());
        if (failure.empty()) {
            EXPECT_EQ(file("Config.ini"), c.text);
            EXPECT_EQ(m_printed, "");
            EXPECT_FALSE(exists("Config.ini.bak"));
        } else {
            EXPECT_EQ(file("Config.ini"), config_default);
            EXPECT_EQ(file("Config.ini.bak"), c.text);
            // Only the end is compared, because the lines before it trace source positions that
            // move with the code.
            EXPECT_TRUE(m_printed.ends_with("\n  " + failure + "\n")) << m_printed;
        }
    }
}

// These files cannot be read as a configuration at all, so no value of theirs may reach the store.
// An empty file belongs here too: unlike a missing one it fails the load and is backed up.
TEST_F(ConfigFileTest, UnreadableFilesCountAsAFailedCheck)
{
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "garbage", "this is not a configuration\n\x01\x02" },
        { "line before the first header", "banca = 10\n" + std::string(config_default) },
        { "byte-order mark", "\xEF\xBB\xBF" + std::string(config_default) },
        { "not UTF-8", replaced(std::string(config_default), "email = ''", "email = jos\xE9") },
        { "section twice", std::string(config_default) + "[SOROS]\nsoros = True\n" },
        { "option twice", replaced(std::string(config_default), "dia = 1\n", "dia = 1\ndia = 2\n") },
        { "empty file", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("Config.ini", c.text);
        ConfigStore configs(default_config_record());
        EXPECT_FALSE(capturing([&] { return loadconfig(configs); }));
        EXPECT_EQ(file("Config.ini"), config_default);
        // The backup is not removed between cases, so this also shows that a new backup replaces
        // the older one.
        EXPECT_EQ(file("Config.ini.bak"), c.text);
        EXPECT_NE(m_printed.find("\n  "), std::string::npos);
        EXPECT_EQ(*configs.snapshot(), default_config_record()) << "a refused file changes nothing";
        // The refused file has been replaced by the default text, so loading again passes.
        EXPECT_TRUE(capturing([&] { return loadconfig(configs); }));
    }
}

// A file that can be parsed but fails the check still fills the store, unlike an unreadable one.
// Here "dia = 1.0" makes the load return false while dia is held as a double. The default text is
// on disk by then, so the second load brings the whole number 1.
TEST_F(ConfigFileTest, RejectedFileStillFillsTheRecordUntilTheSecondLoad)
{
    writeFile("Config.ini", replaced(std::string(config_default), "dia = 1\n", "dia = 1.0\n"));
    ConfigStore configs(default_config_record());
    EXPECT_FALSE(capturing([&] { return loadconfig(configs); }));
    EXPECT_EQ(file("Config.ini"), config_default);
    EXPECT_TRUE(configs.get("gerenciamento", "dia")->is_double());

    EXPECT_TRUE(capturing([&] { return loadconfig(configs); }));
    EXPECT_EQ(configs.get("gerenciamento", "dia"), ConfigValue(std::int64_t { 1 }));
    EXPECT_TRUE(configs.get("gerenciamento", "dia")->is_int());
}

// The line the window shows names the option or section, never its value,
// and says whether the user's file was kept.
TEST_F(ConfigFileTest, ALoadThatFailsNamesTheOptionAndTheBackupKept)
{
    // The shared end of the expected lines when the backup was made.
    const std::string kept = "; o arquivo danificado foi guardado como Config.ini.bak.";
    const struct
    {
        const char* name;
        std::string text;
        std::string line;
    } cases[] = {
        { "bad value", replaced(std::string(config_default), "banca = 200.00", "banca = duzentos"),
            "Config.ini: valor inválido na opção banca da seção [GERENCIAMENTO]" + kept },
        { "bad choice", replaced(std::string(config_default), "modo = demo", "modo = live"),
            "Config.ini: valor inválido na opção modo da seção [LOGIN]" + kept },
        { "missing option", replaced(std::string(config_default), "email = ''\n", ""),
            "Config.ini: falta a opção email na seção [LOGIN]" + kept },
        { "missing section", withoutSection("[MT4]"), "Config.ini: falta a seção [MT4]" + kept },
        { "not INI", "isto não é configuração\n", "Config.ini ilegível (fora do formato INI)" + kept },
        { "passes", std::string(config_default), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_dir / "Config.ini.bak");
        writeFile("Config.ini", c.text);
        ConfigStore configs(default_config_record());
        const ConfigLoadReport report = capturing([&] { return load_config_report(configs); });
        EXPECT_EQ(report.passed, c.line.empty());
        EXPECT_EQ(damaged_config_line(report), c.line);
        // Matters for the first case, whose file holds this word as the bad value.
        EXPECT_EQ(damaged_config_line(report).find("duzentos"), std::string::npos);
    }

    // A backup that cannot be made is said so, not claimed.
    fs::create_directory(m_dir / "Config.ini.bak");
    // A folder with something in it now has the backup's name, so the damaged file cannot be moved
    // there.
    writeFile("Config.ini.bak/occupied", "x");
    writeFile("Config.ini", replaced(std::string(config_default), "dia = 1\n", "dia = 1.0\n"));
    ConfigStore configs(default_config_record());
    const ConfigLoadReport report = capturing([&] { return load_config_report(configs); });
    EXPECT_FALSE(report.backup_kept);
    EXPECT_EQ(damaged_config_line(report),
        "Config.ini: valor inválido na opção dia da seção [GERENCIAMENTO]; "
        "não foi possível guardar o arquivo danificado como Config.ini.bak.");
}

// The report lists the outermost call first and the failing check last, above the line with the
// error's type and message.
TEST_F(ConfigFileTest, ReportTracesTheCallerAndTheFailedCheck)
{
    writeFile("Config.ini", withoutSection("[LOGIN]"));
    EXPECT_FALSE(capturing([] { return testerconfig(); }));
    const auto caller = m_printed.find("ConfigFileTest.cpp");
    const auto check = m_printed.find("ConfigChecks.cpp");
    ASSERT_NE(caller, std::string::npos) << m_printed;
    ASSERT_NE(check, std::string::npos) << m_printed;
    // Both names were found, so comparing their positions gives the order of the trace.
    EXPECT_LT(caller, check);

    // An error built by hand with a single source position, to test the formatting apart from the
    // checks.
    const ConfigError error { "ValueError", "bad", { SourceLocation::current() } };
    const std::string report = exception_to_string(error);
    EXPECT_TRUE(report.ends_with("\n  ValueError bad")) << report;
    EXPECT_NE(report.find(std::to_string(error.trace[0].line())), std::string::npos);
}

// Sections in the file take the place of those in the store, while a section the file lacks keeps
// the store's values. The text is built to differ from the default in order, content and sections.
TEST_F(ConfigFileTest, LoadReplacesFileSectionsWholeAndKeepsTheOthers)
{
    std::string text = withoutSection("[MANUAL]");
    text = replaced(text, "restaurar_lucro = 100\n", "");
    // Puts quant_de_gales with 3 ahead of gale, below a note. The next edit removes the old line
    // with 1, because an option given twice would make the file unreadable.
    text = replaced(text, "[GALE]\n", "[GALE]\n; a note\nquant_de_gales = 3\n");
    text = replaced(text, "gale = False\nquant_de_gales = 1\n", "gale = False\n");
    text += "[EXTRA]\nNota = livre\n";
    writeFile("Config.ini", text);

    ConfigStore configs(default_config_record());
    ASSERT_TRUE(capturing([&] { return loadconfig(configs); })) << m_printed;
    const auto record = configs.snapshot();

    // [MANUAL] was cut from the file, so the section the store started with must be untouched.
    EXPECT_EQ(*record->find("manual"), *default_config_record().find("manual"));
    // Section and option names are looked up in lower case, though the file has [EXTRA] and
    // "Nota".
    EXPECT_EQ(record->find("extra")->find("nota")->str(), "livre");

    std::vector<std::string> gale;
    for (const auto& [name, value] : *record->find("gale")) {
        gale.push_back(name + "=" + value.str());
    }
    // File order first; an option the file lacks comes from the default text.
    EXPECT_EQ(gale,
        (std::vector<std::string> {
            "quant_de_gales=3", "gale=False", "tipo=Porcentagem", "1_entrada=0.5", "restaurar_lucro=100" }));
}

// Follows one record from the store to the file and back through two readers: Qt's QSettings,
// which compares the text, and the program's own loader, which compares the typed values.
TEST_F(ConfigFileTest, SaveWritesTheRecordThatStandardReadersReadBack)
{
    writeFile("Config.ini", "; my notes\n" + std::string(config_default) + "[EXTRA]\nkept = yes\n");
    ConfigStore configs(default_config_record());
    ASSERT_TRUE(capturing([&] { return loadconfig(configs); }));
    // The changes cover a fraction, a text, a flag, a whole number and a letter outside ASCII, so
    // that each kind is written and read back.
    configs.set_option("gerenciamento", "banca", 350.25);
    configs.set_option("login", "email", "trader@example.com");
    configs.set_option("sorosgale", "sorosgale2", true);
    configs.set_option("soros", "nivel", std::int64_t { 4 });
    configs.set_option("preop", "select_type", "Binária");
    // Adds a section that neither the file nor the defaults have; it is expected after [EXTRA], at
    // the end of the file.
    configs.replace_section("novidade", ConfigSection {});
    configs.set_option("novidade", "chave", 1e-05);

    const auto record = configs.snapshot();
    ASSERT_TRUE(capturing([&] { return saveconfig(*record); }));
    const std::string saved = file("Config.ini");
    EXPECT_TRUE(saved.starts_with("[LOGIN]\nemail = trader@example.com\nmodo = demo\n\n[GERENCIAMENTO]\n")) << saved;
    EXPECT_NE(saved.find("\nbanca = 350.25\n"), std::string::npos);
    EXPECT_NE(saved.find("\nentrada_fixa = True\n"), std::string::npos);
    // Sections from the user's file survive a save even when the program does not know them, each
    // closed by an empty line.
    EXPECT_NE(saved.find("\n[EXTRA]\nkept = yes\n\n[NOVIDADE]\nchave = 1e-05\n\n"), std::string::npos);
    // Notes are not part of the record, so saving drops them.
    EXPECT_EQ(saved.find("my notes"), std::string::npos);
    EXPECT_TRUE(saved.ends_with("\n\n"));
    EXPECT_EQ(folderContent(), std::vector<std::string> { "Config.ini" });

    const QString path = QString::fromStdString((m_dir / "Config.ini").string());
    QSettings settings(path, QSettings::IniFormat);
    // Without this QSettings would take the bytes for Latin-1 and misread the accent in "Binária".
    settings.setIniCodec("UTF-8");
    ASSERT_EQ(settings.status(), QSettings::NoError);
    for (const auto& [sectionName, options] : *record) {
        for (const auto& [name, value] : options) {
            const QString key = QString::fromStdString(to_upper(sectionName) + "/" + name);
            EXPECT_EQ(settings.value(key).toString().toStdString(), value.str()) << key.toStdString();
        }
    }

    ConfigStore reloaded(default_config_record());
    ASSERT_TRUE(capturing([&] { return loadconfig(reloaded); }));
    const auto back = reloaded.snapshot();
    for (const auto& [sectionName, options] : *record) {
        for (const auto& [name, value] : options) {
            const ConfigValue* read = back->find(sectionName)->find(name);
            ASSERT_NE(read, nullptr) << sectionName << "." << name;
            EXPECT_EQ(*read, value) << sectionName << "." << name;
        }
    }
}

// Saving writes values anew instead of copying the user's spelling: "200.00" becomes "200.0", and
// the quoted empty e-mail becomes an empty value.
TEST_F(ConfigFileTest, DefaultValuesAreWrittenInTheirCanonicalForm)
{
    ConfigStore configs(default_config_record());
    ASSERT_TRUE(capturing([&] { return loadconfig(configs); }));
    ASSERT_TRUE(capturing([&] { return saveconfig(*configs.snapshot()); }));
    const std::string saved = file("Config.ini");
    for (const char* line :
        { "\nbanca = 200.0\n", "\nemail = \n", "\n1_entrada = 0.5\n", "\nstop_win = 10.0\n", "\npre_stop_loss = True\n",
            "\nmt4 = False\n", "\nselect_type = Maior Payout\n", "\nlocal = ./lista.txt\n" }) {
        // The line breaks around each expected line make it match whole, so "banca = 200.00" would
        // not pass for "banca = 200.0".
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    }
}

// Nothing is loaded first, so the save finds no Config.ini. The new store starts with banca 200
// and modo "demo"; 123 and "real" can only have come from the saved file.
TEST_F(ConfigFileTest, SaveWithoutAFileKeepsTheUsersSettings)
{
    ConfigRecord record = default_config_record();
    (*record.find("gerenciamento"))["banca"] = 123.0;
    (*record.find("login"))["modo"] = "real";

    ASSERT_TRUE(capturing([&] { return saveconfig(record); }));
    ConfigStore configs(default_config_record());
    ASSERT_TRUE(capturing([&] { return loadconfig(configs); }));
    EXPECT_EQ(configs.get("gerenciamento", "banca"), ConfigValue(123.0));
    EXPECT_EQ(configs.get("login", "modo")->str(), "real");
    // The in-memory default has a MANUAL section; the record is laid over the full default text.
    EXPECT_EQ(configs.get("mt4", "mt4"), ConfigValue(false));
}

// A save over a file that fails the check still succeeds. The damaged text goes to the backup
// unchanged, and the new file must pass a load and hold the changed option.
TEST_F(ConfigFileTest, SaveOverADamagedFileKeepsItAsBackup)
{
    writeFile("Config.ini", "[GERENCIAMENTO]\nbanca = lots\n");
    ConfigRecord record = default_config_record();
    (*record.find("noticia"))["minutos_antes"] = std::int64_t { 9 };

    ASSERT_TRUE(capturing([&] { return saveconfig(record); }));
    EXPECT_EQ(file("Config.ini.bak"), "[GERENCIAMENTO]\nbanca = lots\n");
    ConfigStore configs(default_config_record());
    ASSERT_TRUE(capturing([&] { return loadconfig(configs); }));
    EXPECT_EQ(configs.get("noticia", "minutos_antes"), ConfigValue(std::int64_t { 9 }));
}

// The e-mail holds a section header and two option lines. Written as they stand, they would be
// read as configuration; instead they must come back as part of the e-mail, with mt4 and modo
// still at their defaults.
TEST_F(ConfigFileTest, SavedLineBreaksDoNotChangeOtherOptions)
{
    ConfigStore configs(default_config_record());
    ASSERT_TRUE(capturing([&] { return loadconfig(configs); }));
    configs.set_option("login", "email", "x@y.z\r\n[MT4]\r\nmt4 = True\nmodo = real");
    ASSERT_TRUE(capturing([&] { return saveconfig(*configs.snapshot()); }));

    ConfigStore reloaded(default_config_record());
    ASSERT_TRUE(capturing([&] { return loadconfig(reloaded); }));
    EXPECT_EQ(reloaded.get("mt4", "mt4"), ConfigValue(false));
    EXPECT_EQ(reloaded.get("login", "modo")->str(), "demo");
    // The value survives whole except that each "\r\n" has become "\n".
    EXPECT_EQ(reloaded.get("login", "email")->str(), "x@y.z\n[MT4]\nmt4 = True\nmodo = real");
}

// A folder that does not exist is reported by the return value, not by an exception, and the save
// does not create it.
TEST_F(ConfigFileTest, SaveThatCannotWriteReportsFalse)
{
    ConfigRecord record = default_config_record();
    EXPECT_FALSE(capturing([&] { return saveconfig(record, "missing-folder/Config.ini"); }));
    EXPECT_FALSE(exists("missing-folder"));
}

} // namespace
} // namespace robo
