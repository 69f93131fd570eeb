#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <string_view>

class QWidget;

namespace robo {

class ConfigStore;
class ConfigValue;

// How a control holds its option; the last three follow rules of their own.
enum class BindingKind {
    SpinBox,
    DoubleSpinBox,
    CheckBox,
    RadioButton,
    ComboBox,
    LineEdit,
    ResultType, // combo of display texts, stored as "corretora" or "taxa"
    Email, // saved always, loaded only when not empty
    AccountMode, // the Demo/Real pair, stored as "demo" or "real"
};

// One option of "Config.ini" and the control of the main window that shows
// it, reached by the control's objectName.
struct ConfigBinding
{
    std::string_view section; // lower case, as in the record
    std::string_view option;
    std::string_view control;
    BindingKind kind;
};

inline constexpr std::string_view kModeRealButton = "radioButton_modo_real";

// The 59 bindings, in the order both directions walk them (the order matters
// for the six money-management buttons: the last one set wins).
extern const std::array<ConfigBinding, 59> kConfigBindings;

// Copies every bound control under `form` into the record. A section the
// record lacks is created with the option.
void save_form(const QWidget& form, ConfigStore& configs);

// Sets every bound control under `form` from the record. A value of a kind
// the control cannot take, or a missing option, leaves the control as it is
// and gives one line of the returned report; the others are still set.
QStringList load_form(QWidget& form, const ConfigStore& configs);

} // namespace robo
