/*
 * Moves option values between the configuration record and the widgets of the main window, in both
 * directions, driven by one table. A save reads each row's control into a ConfigValue and stores
 * it under the row's section and option; a load fetches that value, converts it for the control
 * and collects a text line for what is missing or refused. The row's kind picks the conversion, so
 * the reading and the writing switch have to agree on what a kind stores. Controls are looked up
 * by objectName during the call, and no widget pointer is kept afterwards.
 */
#include "gui/ConfigBinding.h"

#include "config_models/ConfigStore.h"
#include "gui/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace robo {

namespace {

using K = BindingKind;

} // namespace

// The size 59 is fixed here and in the header. An extra row does not compile, but a removed one
// would leave an empty row at the end that both walks still visit, so the number has to change
// with the rows. Row order also decides between the money-management buttons: with both gale and
// soros true in the record, soros is set later and stays checked.
const std::array<ConfigBinding, 59> kConfigBindings { {
    { "gerenciamento", "dia", "spinBox_dia_da_lista", K::SpinBox },
    { "gerenciamento", "banca", "doubleSpinBox_banca", K::DoubleSpinBox },
    { "gerenciamento", "delay_1_entrada", "spinBox_delay_pri_entrada", K::SpinBox },
    { "gerenciamento", "entrada_fixa", "radioButton_entrada_fixa_config", K::RadioButton },
    { "gerenciamento", "tipo", "comboBox_tipo_pri_entrada", K::ComboBox },
    { "gerenciamento", "1_entrada", "doubleSpinBox_pri_entrada", K::DoubleSpinBox },
    { "gerenciamento", "tipo_stop", "comboBox_tipo_stop", K::ComboBox },
    { "gerenciamento", "stop_win", "doubleSpinBox_stop_win", K::DoubleSpinBox },
    { "gerenciamento", "stop_loss", "doubleSpinBox_stop_loss", K::DoubleSpinBox },
    { "gerenciamento", "pre_stop_loss", "checkBox_pre_stop_loss", K::CheckBox },
    { "mt4", "mt4", "checkBox_mt4", K::CheckBox },
    { "mt4", "local", "lineEdit_local_lista", K::LineEdit },
    { "noticia", "nao_op_perto", "checkBox_noticias", K::CheckBox },
    { "noticia", "minutos_antes", "spinBox_minutos_antes", K::SpinBox },
    { "noticia", "minutos_depois", "spinBox_minutos_apos", K::SpinBox },
    { "tendencia", "nao_op_contra", "checkBox_tendencia_config", K::CheckBox },
    { "tendencia", "usar_sma", "checkBox_sma_config", K::CheckBox },
    { "tendencia", "usar_ema", "checkBox_ema_config", K::CheckBox },
    { "tendencia", "usar_rsi", "checkBox_rsi_config", K::CheckBox },
    { "tendencia", "quant_de_velas", "spinBox_quant_de_velas", K::SpinBox },
    { "tendencia", "sma_velas", "spinBox_quant_sma", K::SpinBox },
    { "tendencia", "ema_velas", "spinBox_quant_ema", K::SpinBox },
    { "tendencia", "rsi_velas", "spinBox_quant_rsi", K::SpinBox },
    { "preop", "select_type", "comboBox_selecao_do_tipo_de_op", K::ComboBox },
    { "preop", "payout_minimo", "spinBox_payout_minimo", K::SpinBox },
    { "resultado", "tipo", "comboBox_tipo_de_resultado", K::ResultType },
    { "resultado", "delay", "spinBox_delay_result", K::SpinBox },
    { "gale", "gale", "radioButton_gale_config", K::RadioButton },
    { "gale", "quant_de_gales", "spinBox_quant_gales", K::SpinBox },
    { "gale", "tipo", "comboBox_gale_tipo_pri_entrada", K::ComboBox },
    { "gale", "1_entrada", "doubleSpinBox_gale_pri_entrada", K::DoubleSpinBox },
    { "gale", "restaurar_lucro", "spinBox_restaurar_lucro_gale", K::SpinBox },
    { "sorosgale", "sorosgale", "radioButton_sorosgale_config", K::RadioButton },
    { "sorosgale", "sorosgale2", "radioButton_sorosgale2_config", K::RadioButton },
    { "sorosgale", "tipo", "comboBox_tipo_sorosgale", K::ComboBox },
    { "sorosgale", "nivel", "spinBox_nivel_sorosgale", K::SpinBox },
    { "sorosgale", "1_entrada", "doubleSpinBox_sorosgale_pri_entrada", K::DoubleSpinBox },
    { "soros", "soros", "radioButton_soros_config", K::RadioButton },
    { "soros", "nivel", "spinBox_nivel_soros", K::SpinBox },
    { "soros", "tipo", "comboBox_soros_tipo_pri_entrada", K::ComboBox },
    { "soros", "1_entrada", "doubleSpinBox_soros_pri_entrada", K::DoubleSpinBox },
    { "soros", "reinvestimento", "spinBox_reinvestimento", K::SpinBox },
    { "manual", "manual", "radioButton_manual_config", K::RadioButton },
    { "manual", "tipo", "comboBox_manual_tipo", K::ComboBox },
    { "manual", "entrada_valor", "doubleSpinBox_entrada_manual_0", K::DoubleSpinBox },
    { "manual", "entrada_win_valor", "doubleSpinBox_entrada_manual_1", K::DoubleSpinBox },
    { "manual", "entrada_loss_valor", "doubleSpinBox_entrada_manual_2", K::DoubleSpinBox },
    { "manual", "entrada_win_win_valor", "doubleSpinBox_entrada_manual_3", K::DoubleSpinBox },
    { "manual", "entrada_win_loss_valor", "doubleSpinBox_entrada_manual_4", K::DoubleSpinBox },
    { "manual", "entrada_loss_win_valor", "doubleSpinBox_entrada_manual_5", K::DoubleSpinBox },
    { "manual", "entrada_loss_loss_valor", "doubleSpinBox_entrada_manual_6", K::DoubleSpinBox },
    { "manual", "entrada_win_prox_sinal", "checkBox_prox_sinal_1", K::CheckBox },
    { "manual", "entrada_loss_prox_sinal", "checkBox_prox_sinal_2", K::CheckBox },
    { "manual", "entrada_win_win_prox_sinal", "checkBox_prox_sinal_3", K::CheckBox },
    { "manual", "entrada_win_loss_prox_sinal", "checkBox_prox_sinal_4", K::CheckBox },
    { "manual", "entrada_loss_win_prox_sinal", "checkBox_prox_sinal_5", K::CheckBox },
    { "manual", "entrada_loss_loss_prox_sinal", "checkBox_prox_sinal_6", K::CheckBox },
    { "login", "email", "lineEdit_email", K::Email },
    { "login", "modo", "radioButton_modo_demo", K::AccountMode },
} };

namespace {

// Display texts of the result combo, used by both directions. The save compares with the first one
// exactly, letter case included, and stores "taxa" for a different text, so a renamed combo item
// needs the same change here.
const QString kResultByBroker = QStringLiteral("Result. Pela Corretora");
const QString kResultByRate = QStringLiteral("Result. Por Taxa");

// findChild searches the whole tree below the form and matches the class as well as the name, so a
// control of another class under that name also gives null. Callers test the pointer before using
// it.
template <typename W> W* control(const QWidget& form, std::string_view name)
{
    return form.findChild<W*>(qtext(name));
}

// Gives nullopt when the row's control is not found, which makes save_form leave that option of
// the record as it is.
std::optional<ConfigValue> read_control(const QWidget& form, const ConfigBinding& b)
{
    switch (b.kind) {
    case K::SpinBox:
        if (auto* w = control<QSpinBox>(form, b.control))
            return ConfigValue(w->value());
        break;
    case K::DoubleSpinBox:
        if (auto* w = control<QDoubleSpinBox>(form, b.control))
            return ConfigValue(w->value());
        break;
    case K::CheckBox:
        if (auto* w = control<QCheckBox>(form, b.control))
            return ConfigValue(w->isChecked());
        break;
    case K::RadioButton:
        if (auto* w = control<QRadioButton>(form, b.control))
            return ConfigValue(w->isChecked());
        break;
    case K::ComboBox:
        // The shown text is stored, not the index, so reordering the items does not change what a
        // saved value means.
        if (auto* w = control<QComboBox>(form, b.control))
            return ConfigValue(utf8(w->currentText()));
        break;
    case K::LineEdit:
    case K::Email:
        if (auto* w = control<QLineEdit>(form, b.control))
            return ConfigValue(utf8(w->text()));
        break;
    case K::ResultType:
        if (auto* w = control<QComboBox>(form, b.control))
            return ConfigValue(w->currentText() == kResultByBroker ? "corretora" : "taxa");
        break;
    case K::AccountMode:
        // Reads the Demo button alone: unchecked is stored as "real" without a look at the other
        // button.
        if (auto* w = control<QRadioButton>(form, b.control))
            return ConfigValue(w->isChecked() ? "demo" : "real");
        break;
    }
    return std::nullopt;
}

// A whole number as a spin box takes it: floats only when they are whole
// (a "+5" in the file is read as 5.0), clamped to int before the control
// clamps it to its own range.
std::optional<int> whole_value(const ConfigValue& value)
{
    double number = 0;
    if (value.is_int())
        number = static_cast<double>(*value.to_int());
    else if (value.is_double())
        number = *value.to_double();
    else
        return std::nullopt;
    // The finite test keeps infinity and NaN away from the cast, and the floor test refuses
    // fractions: 5.0 gives 5, while 5.5 gives nothing.
    if (!std::isfinite(number) || number != std::floor(number))
        return std::nullopt;
    constexpr double low = std::numeric_limits<int>::min();
    constexpr double high = std::numeric_limits<int>::max();
    // Clamped while still a double, because casting a double outside the range of int is
    // undefined: 3000000000 becomes 2147483647.
    return static_cast<int>(std::clamp(number, low, high));
}

// The kind is tested before the conversion, so text and true/false values are refused whatever
// to_double would make of them. Infinity and NaN are refused too.
std::optional<double> real_value(const ConfigValue& value)
{
    if (!value.is_int() && !value.is_double())
        return std::nullopt;
    const auto number = value.to_double();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

QString value_text(const ConfigValue& value)
{
    return QString::fromStdString(value.str());
}

// The item whose text equals `text`; failing that, the one that differs
// only in letter case ("valor" is "Valor"). -1 when none.
int matching_item(const QComboBox& combo, const QString& text)
{
    // The exact search comes first so that, of two items differing only in case, the one spelled
    // like the value wins even if it stands later in the list.
    const int exact = combo.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return exact >= 0 ? exact : combo.findText(text, Qt::MatchFixedString);
}

// Sets the control; false when the value is of a kind it cannot take.
bool write_control(QWidget& form, const ConfigBinding& b, const ConfigValue& value)
{
    // For the spin boxes and buttons the result speaks about the value, not the control: a usable
    // number gives true even when the control is not found, so load_form adds no line for it.
    switch (b.kind) {
    case K::SpinBox: {
        auto* w = control<QSpinBox>(form, b.control);
        const auto number = whole_value(value);
        if (w && number)
            w->setValue(*number);
        return number.has_value();
    }
    case K::DoubleSpinBox: {
        auto* w = control<QDoubleSpinBox>(form, b.control);
        const auto number = real_value(value);
        if (w && number)
            w->setValue(*number);
        return number.has_value();
    }
    case K::CheckBox:
    case K::RadioButton: {
        if (!value.is_bool())
            return false;
        const bool checked = std::get<bool>(value.variant());
        // QAbstractButton is a base of both QCheckBox and QRadioButton, so one lookup serves the
        // two kinds.
        if (auto* w = control<QAbstractButton>(form, b.control))
            w->setChecked(checked);
        return true;
    }
    case K::ComboBox:
        if (auto* w = control<QComboBox>(form, b.control)) {
            // A text that matches no item gives -1, which leaves the selection alone and still
            // counts as taken, so load_form adds no line for it.
            const int index = matching_item(*w, value_text(value));
            if (index >= 0)
                w->setCurrentIndex(index);
        }
        return true;
    case K::ResultType:
        // The reverse of the save: "corretora" in any letter case selects the broker text, and a
        // different value selects the rate text.
        if (auto* w = control<QComboBox>(form, b.control))
            w->setCurrentText(
                value_text(value).toLower() == QLatin1String("corretora") ? kResultByBroker : kResultByRate);
        return true;
    case K::LineEdit:
        if (auto* w = control<QLineEdit>(form, b.control))
            w->setText(value_text(value));
        return true;
    case K::Email:
        // An empty value is passed over, so an e-mail already in the field survives the load.
        if (auto* w = control<QLineEdit>(form, b.control); w && !value_text(value).isEmpty())
            w->setText(value_text(value));
        return true;
    case K::AccountMode: {
        // Any letter case names the same account: "Demo" must never
        // silently pick the real-money one.
        const bool demo = value_text(value).compare(QLatin1String("demo"), Qt::CaseInsensitive) == 0;
        // The row names the Demo button, so the other one of the pair has to be reached through
        // kModeRealButton.
        const std::string_view name = demo ? b.control : kModeRealButton;
        if (auto* w = control<QRadioButton>(form, name))
            w->setChecked(true);
        return true;
    }
    }
    return false;
}

// Builds the option's place for a report line: section "mt4" with option "local" reads
// "MT4/local".
QString file_place(const ConfigBinding& b)
{
    return qtext(b.section).toUpper() + QLatin1Char('/') + qtext(b.option);
}

} // namespace

void save_form(const QWidget& form, ConfigStore& configs)
{
    for (const ConfigBinding& b : kConfigBindings) {
        auto value = read_control(form, b);
        if (!value)
            continue;
        // A false from set_option is taken as a missing section, which is then put in place with
        // this one option. The value is moved only in this branch, after set_option has finished
        // with it.
        if (!configs.set_option(b.section, b.option, *value)) {
            ConfigSection section;
            section.insert_or_assign(b.option, std::move(*value));
            configs.replace_section(b.section, std::move(section));
        }
    }
}

// The lines come in table order; an empty list means that no option was missing and no value was
// refused.
QStringList load_form(QWidget& form, const ConfigStore& configs)
{
    QStringList report;
    for (const ConfigBinding& b : kConfigBindings) {
        const auto value = configs.get(b.section, b.option);
        if (!value) {
            report << QStringLiteral("Config.ini: falta %1; mantido o valor do campo.").arg(file_place(b));
            continue;
        }
        if (!write_control(form, b, *value))
            report << QStringLiteral("Config.ini: valor inválido em %1 (\"%2\"); mantido o valor do campo.")
                          .arg(file_place(b), value_text(*value));
    }
    return report;
}

} // namespace robo
