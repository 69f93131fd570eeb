/*
 * Checks how the main window's controls and the configuration file are kept in step through the
 * kConfigBindings table. Most tests write a Config.ini, let load_config_gui() fill the form, and
 * then read the controls, the log box or the record that save_config_gui() leaves in globais().
 * They cover a full round trip, values edited by hand that need adjusting, files or single options
 * that are refused, and a file that cannot be written.
 */
#include "MainWindowFixture.h"

#include "config_models/ConfigDefaults.h"
#include "globais/Globais.h"
#include "gui/ConfigBinding.h"
#include "gui/Sinais.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextDocument>

#include <map>
#include <set>

namespace robo {
namespace {

// One option to rewrite in the default text. The section and option must exist there, spelled as
// in the file.
struct Edit
{
    std::string section; // as in the file: upper case
    std::string option;
    std::string text;
};

// The default file with some options rewritten by hand.
std::string edited_default(const std::vector<Edit>& edits)
{
    std::string text(config_default);
    for (const Edit& e : edits) {
        // The brackets keep [SOROS] from matching [SOROSGALE]. In the next search the line break
        // before the name and the " = " after it do the same for options, so "tipo" does not match
        // "tipo_stop".
        const auto section = text.find("[" + e.section + "]");
        const auto line = text.find("\n" + e.option + " = ", section);
        const auto end = text.find('\n', line + 1);
        // The replaced range starts after one line break and stops before the next, so the lines
        // around the option stay whole.
        text.replace(line + 1, end - line - 1, e.option + " = " + e.text);
    }
    return text;
}

// Turns a control's state into text so that one comparison serves all classes. Doubles have two
// decimals, so 200 reads "200.00". A name that is not in the form gives a null widget, each cast
// then fails, and the result is "<missing>".
QString shown(QWidget& form, std::string_view name)
{
    QWidget* w = form.findChild<QWidget*>(QString::fromLatin1(name.data(), static_cast<int>(name.size())));
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return QString::number(s->value());
    if (auto* s = qobject_cast<QDoubleSpinBox*>(w))
        return QString::number(s->value(), 'f', 2);
    // QCheckBox and QRadioButton both derive from QAbstractButton, so this branch serves the two.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->isChecked() ? "checked" : "unchecked";
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* l = qobject_cast<QLineEdit*>(w))
        return l->text();
    return "<missing>";
}

// Maps each bound control's name to its text, so two windows can be compared as a whole and a
// difference is reported by name.
std::map<std::string, QString> form_snapshot(QWidget& form)
{
    std::map<std::string, QString> out;
    for (const ConfigBinding& b : kConfigBindings)
        out[std::string(b.control)] = shown(form, b.control);
    out[std::string(kModeRealButton)] = shown(form, kModeRealButton);
    return out;
}

// Adds to the window fixture the steps these tests share: writing a file and loading it, reading
// the log, and reading a stored option.
class Binding : public test::MainWindowFixture
{
protected:
    void load_file(const std::string& text)
    {
        test::TempDir::write(m_dir / "Config.ini", text);
        window().load_config_gui();
    }

    QString log() { return ui().textEdit_stdout->toPlainText(); }

    std::string saved(const std::string& section, const std::string& option)
    {
        return globais().configs.get(section, option).value_or(ConfigValue("<none>")).str();
    }
};

// Checks the table against the form in both directions: each row must name an existing control of
// the right class, with no name used twice, and each spin, check and combo box of the window must
// have a row.
TEST_F(Binding, TheTableNamesEveryControlOfTheFormOnceWithItsClass)
{
    std::set<QString> bound;
    std::map<BindingKind, int> kinds;
    for (const ConfigBinding& b : kConfigBindings) {
        const QString name = QString::fromLatin1(b.control.data(), static_cast<int>(b.control.size()));
        QWidget* w = window().findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << b.control;
        // insert() reports false in its second value when the name was already there, which is how
        // a control bound twice is found.
        EXPECT_TRUE(bound.insert(name).second) << b.control;
        ++kinds[b.kind];
        // The switch has no default, so a kind that is not listed ends at the return false below
        // and fails the check.
        const bool right_class = [&] {
            switch (b.kind) {
            case BindingKind::SpinBox:
                return qobject_cast<QSpinBox*>(w) != nullptr;
            case BindingKind::DoubleSpinBox:
                return qobject_cast<QDoubleSpinBox*>(w) != nullptr;
            case BindingKind::CheckBox:
                return qobject_cast<QCheckBox*>(w) != nullptr;
            case BindingKind::RadioButton:
            case BindingKind::AccountMode:
                return qobject_cast<QRadioButton*>(w) != nullptr;
            case BindingKind::ComboBox:
            case BindingKind::ResultType:
                return qobject_cast<QComboBox*>(w) != nullptr;
            case BindingKind::LineEdit:
            case BindingKind::Email:
                return qobject_cast<QLineEdit*>(w) != nullptr;
            }
            return false;
        }();
        EXPECT_TRUE(right_class) << b.control;
    }
    // These counts tie the table to the form: adding or removing a bound control means changing
    // them too.
    EXPECT_EQ(kinds[BindingKind::SpinBox], 15);
    EXPECT_EQ(kinds[BindingKind::DoubleSpinBox], 14);
    EXPECT_EQ(kinds[BindingKind::CheckBox], 13);
    EXPECT_EQ(kinds[BindingKind::ComboBox] + kinds[BindingKind::ResultType], 8);
    EXPECT_EQ(kinds[BindingKind::RadioButton], 6);
    // Every spin box, check box and combo box of the window is bound.
    for (QWidget* w : window().findChildren<QWidget*>()) {
        // QAbstractSpinBox covers both the whole and the decimal spin boxes.
        if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w)) {
            EXPECT_TRUE(bound.count(w->objectName())) << w->objectName().toStdString();
        }
    }
}

TEST_F(Binding, AFirstStartCreatesTheFileAndShowsItsDefaults)
{
    window().load_config_gui();
    EXPECT_TRUE(std::filesystem::exists(m_dir / "Config.ini"));
    EXPECT_TRUE(ui().radioButton_modo_demo->isChecked());
    EXPECT_EQ(ui().comboBox_tipo_de_resultado->currentText(), "Result. Por Taxa");
    EXPECT_EQ(ui().spinBox_quant_de_velas->value(), 30);
    EXPECT_TRUE(ui().radioButton_entrada_fixa_config->isChecked());
    EXPECT_EQ(ui().comboBox_tipo_sorosgale->currentText(), "Moderado");
    EXPECT_EQ(ui().comboBox_manual_tipo->currentText(), "Valor");
    EXPECT_TRUE(ui().lineEdit_email->text().isEmpty());
    EXPECT_TRUE(log().isEmpty());
}

// Every control away from its default, through a save and a load in a new window.
TEST_F(Binding, ASaveThenALoadGivesEveryControlItsValueBack)
{
    window().load_config_gui();
    // Stays one step above the minimum, inside the range, so the control does not clamp the value
    // and the round trip compares what was really set.
    for (QSpinBox* s : window().findChildren<QSpinBox*>())
        s->setValue(s->minimum() + 1);
    // The fraction checks that two decimals survive the file.
    for (QDoubleSpinBox* s : window().findChildren<QDoubleSpinBox*>())
        s->setValue(s->minimum() + 1.25);
    for (QCheckBox* c : window().findChildren<QCheckBox*>())
        c->setChecked(!c->isChecked());
    // Index 0 goes to the last item and any other index goes to 0, so the choice changes in each
    // box that has at least two items.
    for (QComboBox* c : window().findChildren<QComboBox*>())
        c->setCurrentIndex(c->currentIndex() == 0 ? c->count() - 1 : 0);
    ui().radioButton_sorosgale2_config->setChecked(true);
    ui().radioButton_modo_real->setChecked(true);
    ui().lineEdit_email->setText("trader@example.com");
    // The space and the accented letters check that the path keeps its encoding through the file.
    ui().lineEdit_local_lista->setText("./lista ção.txt");
    ui().lineEdit_senha->setText("never stored");
    const auto before = form_snapshot(window());
    ASSERT_TRUE(window().save_config_gui());
    EXPECT_EQ(test::TempDir::read(m_dir / "Config.ini").find("never stored"), std::string::npos);

    // The new window's controls have not been touched, so a match with the earlier snapshot cannot
    // come from values left in the old form.
    rebuild();
    window().load_config_gui();
    EXPECT_EQ(form_snapshot(window()), before);
    EXPECT_TRUE(ui().lineEdit_senha->text().isEmpty());
    EXPECT_TRUE(log().isEmpty()) << log().toStdString();
}

// One line edited in the file, with what must follow: the text that the control shows and the
// value stored after a save. Edit names sections in upper case as in the file, while section here
// is the lower-case name used by the record.
struct HandEdit
{
    const char* name;
    std::vector<Edit> edits;
    const char* control;
    QString shown;
    std::string section, option, saved;
};

// A value that the control cannot hold as written is fitted to it without a log line, and the save
// then stores the fitted value. A payout of 30 shows as 50 and is saved as 50; 1.234 shows as
// 1.23. With two models on, soros is the one checked and gale is saved as False.
TEST_F(Binding, HandEditedValuesAreShownWithinTheControlsAndSavedAsShown)
{
    const HandEdit cases[] = {
        { "payout below range", { { "PREOP", "payout_minimo", "30" } }, "spinBox_payout_minimo", "50", "preop",
            "payout_minimo", "50" },
        { "level above range", { { "SOROSGALE", "nivel", "15" } }, "spinBox_nivel_sorosgale", "12", "sorosgale",
            "nivel", "12" },
        { "three decimals", { { "GERENCIAMENTO", "banca", "1.234" } }, "doubleSpinBox_banca", "1.23", "gerenciamento",
            "banca", "1.23" },
        { "whole with a plus sign", { { "GERENCIAMENTO", "dia", "+5" } }, "spinBox_dia_da_lista", "5", "gerenciamento",
            "dia", "5" },
        { "item in lower case", { { "PREOP", "select_type", "digital" } }, "comboBox_selecao_do_tipo_de_op", "Digital",
            "preop", "select_type", "Digital" },
        { "accented item in lower case", { { "PREOP", "select_type", "binária" } }, "comboBox_selecao_do_tipo_de_op",
            "Binária", "preop", "select_type", "Binária" },
        { "model in lower case", { { "SOROSGALE", "tipo", "agressivo" } }, "comboBox_tipo_sorosgale", "Agressivo",
            "sorosgale", "tipo", "Agressivo" },
        { "entry kind in lower case", { { "GALE", "tipo", "valor" } }, "comboBox_gale_tipo_pri_entrada", "Valor",
            "gale", "tipo", "Valor" },
        { "item that matches nothing", { { "SOROS", "tipo", "Metade" } }, "comboBox_soros_tipo_pri_entrada",
            "Porcentagem", "soros", "tipo", "Porcentagem" },
        { "result type in capitals", { { "RESULTADO", "tipo", "CORRETORA" } }, "comboBox_tipo_de_resultado",
            "Result. Pela Corretora", "resultado", "tipo", "corretora" },
        { "account mode capitalised", { { "LOGIN", "modo", "Demo" } }, "radioButton_modo_demo", "checked", "login",
            "modo", "demo" },
        { "real account", { { "LOGIN", "modo", "real" } }, "radioButton_modo_real", "checked", "login", "modo",
            "real" },
        { "two models on", { { "GALE", "gale", "True" }, { "SOROS", "soros", "True" } }, "radioButton_soros_config",
            "checked", "gale", "gale", "False" },
        { "no model on", { { "GERENCIAMENTO", "entrada_fixa", "False" } }, "radioButton_entrada_fixa_config", "checked",
            "gerenciamento", "entrada_fixa", "True" },
        { "digits only path", { { "MT4", "local", "2024" } }, "lineEdit_local_lista", "2024", "mt4", "local", "2024" },
    };
    for (const HandEdit& c : cases) {
        // A new window for each case, so that a value shown by the previous one cannot satisfy the
        // next.
        rebuild();
        load_file(edited_default(c.edits));
        EXPECT_EQ(shown(window(), c.control), c.shown) << c.name;
        EXPECT_TRUE(log().isEmpty()) << c.name << ": " << log().toStdString();
        window().save_config_gui();
        EXPECT_EQ(saved(c.section, c.option), c.saved) << c.name;
    }
}

TEST_F(Binding, AFileThatFailsItsCheckGivesTheDefaultsAndSaysSo)
{
    // Only tipo_stop is wrong, but the whole file is refused: the valid 777.00 is dropped as well
    // and the form shows the default 200.0.
    load_file(edited_default({ { "GERENCIAMENTO", "tipo_stop", "valor" }, { "GERENCIAMENTO", "banca", "777.00" } }));
    EXPECT_EQ(ui().doubleSpinBox_banca->value(), 200.0);
    EXPECT_EQ(ui().comboBox_tipo_stop->currentText(), "Valor");
    // The defaults have also been written to disk in place of the refused file.
    EXPECT_EQ(test::TempDir::read(m_dir / "Config.ini"), std::string(config_default));
    const QStringList lines = log().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("] - Erro ao Carregar Configurações."));
    EXPECT_EQ(lines[1], "Utilizando o Padrão.");
    // The first option that failed its check, and where the user's file went.
    EXPECT_TRUE(lines[2].endsWith("] - Config.ini: valor inválido na opção tipo_stop da seção [GERENCIAMENTO]; "
                                  "o arquivo danificado foi guardado como Config.ini.bak."))
        << lines[2].toStdString();
}

TEST_F(Binding, AValueOfTheWrongKindKeepsTheControlAndLogsOneLineEach)
{
    // Unlike a file that fails its check, these errors cost only their own option. Each of the
    // three bad values fails for its control's kind: text for a decimal, 1.5 for a whole number,
    // "talvez" for a check box. The fourth is valid and must still be loaded.
    load_file(edited_default({ { "GALE", "1_entrada", "abc" }, { "GALE", "restaurar_lucro", "1.5" },
        { "MANUAL", "entrada_win_prox_sinal", "talvez" }, { "MANUAL", "entrada_valor", "7.50" } }));
    EXPECT_EQ(ui().doubleSpinBox_gale_pri_entrada->value(), 0.5);
    EXPECT_EQ(ui().spinBox_restaurar_lucro_gale->value(), 100);
    EXPECT_FALSE(ui().checkBox_prox_sinal_1->isChecked());
    EXPECT_EQ(ui().doubleSpinBox_entrada_manual_0->value(), 7.5); // the rest still loads
    const QStringList lines = log().split('\n');
    ASSERT_EQ(lines.size(), 3) << log().toStdString();
    EXPECT_TRUE(lines[0].contains("GALE/1_entrada")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("GALE/restaurar_lucro"));
    EXPECT_TRUE(lines[2].contains("MANUAL/entrada_win_prox_sinal"));
}

TEST_F(Binding, AnEmptyStoredEmailLeavesTheBoxAsItIs)
{
    ui().lineEdit_email->setText("typed@example.com");
    // The default file stores an empty email, so this load must not wipe what was typed; the load
    // after it has an address and replaces the text.
    load_file(std::string(config_default));
    EXPECT_EQ(ui().lineEdit_email->text(), "typed@example.com");
    load_file(edited_default({ { "LOGIN", "email", "saved@example.com" } }));
    EXPECT_EQ(ui().lineEdit_email->text(), "saved@example.com");
}

TEST_F(Binding, ASaveEmptiesTheSignalTableAndWritesTheFormEvenWithoutAFile)
{
    window().load_config_gui();
    // Gives the table a row first, so that the zero row count after the save shows that it was
    // emptied.
    window().set_item_table(4, 0, "x");
    ui().doubleSpinBox_banca->setValue(321.0);
    // With the file gone, the new one can only be written from the form and the record in memory.
    std::filesystem::remove(m_dir / "Config.ini");
    ASSERT_TRUE(window().save_config_gui());
    EXPECT_EQ(ui().tableWidget_entradas->rowCount(), 0);
    EXPECT_EQ(globais().linhas_tabela_de_entradas.load(), 0);
    EXPECT_NE(test::TempDir::read(m_dir / "Config.ini").find("banca = 321.0"), std::string::npos);
}

TEST_F(Binding, AFileThatCannotBeWrittenIsReportedNotSaved)
{
    window().load_config_gui();
    // A folder where the file should be, which not even the backup can move away.
    std::filesystem::remove(m_dir / "Config.ini");
    for (const char* folder : { "Config.ini", "Config.ini.bak" }) {
        std::filesystem::create_directory(m_dir / folder);
        // A file inside makes each folder non-empty, so a plain remove of it fails and the name
        // stays taken.
        test::TempDir::write(m_dir / folder / "occupied", "x");
    }
    // Starts as true, so the false expected below can only come from the config_saved signal.
    bool reported = true;
    QObject::connect(&window(), &MainWindow::config_saved, [&](bool written) { reported = written; });
    EXPECT_FALSE(window().save_config_gui());
    EXPECT_FALSE(reported);
    // A save asked through the hub has no button to report it: the log does.
    emit window().sinais().save_config();
    EXPECT_TRUE(log().contains("Erro ao Salvar Configurações"));
}

} // namespace
} // namespace robo
