/*
 * Files the broker's technical indicator answers in nested JSON maps and looks single entries up
 * again. An update fetches each asset's list, derives a code, a candle-size text and a period text
 * from every item, and stores the finished map under the asset. The lookup must build exactly the
 * same key texts, so both sides use json_text for the candle size. The period is taken from the
 * indicator's name by the number scanner.
 */
#include "modulos/Indicadores.h"

#include "modulos/JsonText.h"
#include "util/Text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace robo {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kIndicatorCodes { {
    { "Relative Strength Index", "RSI" },
    { "Stochastic %K", "STOCH_K" },
    { "Commodity Channel Index", "CCI" },
    { "Average Directional Index", "ADI" },
    { "Awesome Oscillator", "AO" },
    { "Momentum", "MOMENTUM" },
    { "MACD Level", "MACD" },
    { "Stochastic RSI Fast", "STOCH_RSI" },
    { "Williams Percent Range", "WPR" },
    { "Bull Bear Power", "BBP" },
    { "Ultimate Oscillator", "UO" },
    { "Exponential Moving Average", "EMA" },
    { "Simple Moving Average", "SMA" },
    { "Ichimoku Cloud Base Line", "ICBL" },
    { "Volume Weighted Moving Average", "VWMA" },
    { "Hull Moving Average", "HMA" },
} };

// Looks for a known fragment anywhere in the name, because names also carry parameters: "Relative
// Strength Index (14)" gives RSI. The comparison is case-sensitive and the first match in table
// order wins.
std::optional<std::string_view> codeOf(const std::string& name)
{
    for (const auto& [fragment, code] : kIndicatorCodes) {
        if (name.find(fragment) != std::string::npos) {
            return code;
        }
    }
    return std::nullopt;
}

const BrokerJson& field(const BrokerJson& item, const char* key)
{
    if (!item.is_object() || !item.contains(key)) {
        throw std::runtime_error(std::string("indicator item without '") + key + "': " + item.dump());
    }
    return item.at(key);
}

const std::string& textField(const BrokerJson& item, const char* key)
{
    const BrokerJson& value = field(item, key);
    if (!value.is_string()) {
        throw std::runtime_error(std::string("indicator item field '") + key + "' is not a text");
    }
    return value.get_ref<const std::string&>();
}

// The period key: the integer part of the first number of the name.
std::string periodText(const std::string& name)
{
    // The scanner returns at least one number, so front() is valid. "Stochastic %K (14, 3, 3)"
    // gives "14"; a name without numbers gives "0", which is also the default `candles` of
    // return_action.
    const double first = std::trunc(Indicadores::return_numbers_from_string(name).front());
    // A very long run of digits makes strtod return infinity, which has no integer text.
    if (!std::isfinite(first)) {
        throw std::overflow_error("cannot convert float infinity to integer");
    }
    // Also catches negative zero, which the format below would print as "-0".
    if (first == 0.0) {
        return "0";
    }
    // The largest double has 309 digits before the point, so sign and terminator fit as well.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", first);
    return buf;
}

std::optional<double> toNumber(const std::string& fragment)
{
    // Digits and points, with a minus sign only in front; at least one digit.
    std::string_view body = fragment;
    if (!body.empty() && body.front() == '-') {
        body.remove_prefix(1);
    }
    int points = 0;
    int digits = 0;
    for (const char c : body) {
        points += c == '.';
        digits += c >= '0' && c <= '9';
        if (c == '-') {
            return std::nullopt;
        }
    }
    // strtod would read "1.2.3" as 1.2 and ignore the rest, so such fragments are rejected
    // beforehand.
    if (points > 1 || digits == 0) {
        return std::nullopt;
    }
    return std::strtod(fragment.c_str(), nullptr);
}

// Builds the whole map for one asset in a local value. An item without a required field throws, so
// the caller never gets a half-filled map.
BrokerJson fileAnswer(const BrokerJson& answer)
{
    if (!answer.is_array()) {
        throw std::runtime_error("no indicator list in the answer: " + answer.dump());
    }
    BrokerJson actions = BrokerJson::object();
    for (const BrokerJson& item : answer) {
        const std::string& name = textField(item, "name");
        const std::string candle = json_text(field(item, "candle_size"));
        const BrokerJson& action = field(item, "action");
        const BrokerJson& value = field(item, "value");
        const std::string period = periodText(name);
        const auto fill = [&](BrokerJson& entry) {
            entry["value"] = value;
            entry["action"] = action;
            entry["nome"] = name;
        };
        // operator[] creates the missing levels. "Exponential Moving Average (10)" with candle
        // size 60 lands under "EMA", "60", "10"; a later item with the same three keys overwrites
        // it. Without a known code, only items of a PIVOTS group are kept, and `group` is required
        // just for these uncoded items.
        if (const auto code = codeOf(name)) {
            fill(actions[std::string(*code)][candle][period]);
        } else if (textField(item, "group").find("PIVOTS") != std::string::npos) {
            fill(actions[name][candle]);
        }
    }
    return actions;
}

} // namespace

void Indicadores::atualizar_dict(TechnicalIndicatorSource& brokerapi, const std::optional<std::string>& par_select)
{
    const bool fullUpdate = !par_select || par_select->empty();
    const std::vector<std::string> assets = fullUpdate ? brokerapi.full_update_assets() : std::vector { *par_select };
    for (const std::string& asset : assets) {
        // The right side is evaluated first, so when the fetch or the filing throws, no empty
        // entry appears for a new asset. Assets already handled in this run keep their new data.
        indicadores[asset] = fileAnswer(brokerapi.get_technical_indicators(asset));
    }
}

IndicatorAction Indicadores::return_action(
    const std::string& par, const std::string& nome, const BrokerJson& timeframe, int candles) const
{
    try {
        // Codes are stored in capitals, so `nome` may come in any case. The number type of
        // `timeframe` matters: 60 looks for "60", while 60.0 looks for "60.0".
        const BrokerJson& entry
            = indicadores.at(par).at(to_upper(nome)).at(json_text(timeframe)).at(std::to_string(candles));
        return { entry.at("action"), entry.at("value") };
    } catch (const std::exception& missing) {
        // Gives callers one exception type, whether the map or the JSON inside it reported the
        // missing key.
        throw std::out_of_range(std::string("no indicator entry: ") + missing.what());
    }
}

std::vector<double> Indicadores::return_numbers_from_string(const std::string& entry_string)
{
    std::vector<double> numeros;
    std::string numero;
    const auto flush = [&] {
        if (!numero.empty()) {
            if (const auto number = toNumber(numero)) {
                numeros.push_back(*number);
            }
            numero.clear();
        }
    };
    for (const char c : entry_string) {
        const bool digit = c >= '0' && c <= '9';
        const bool signOrPoint = (c == '-' || c == '.') && numero.find('-') == std::string::npos;
        if (digit || signOrPoint) {
            numero += c;
        } else {
            flush();
        }
    }
    // A number at the very end of the text has no following character to close it.
    flush();
    if (numeros.empty()) {
        numeros.push_back(0.0);
    }
    return numeros;
}

} // namespace robo
