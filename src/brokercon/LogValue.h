#pragma once

#include "brokerapi/facade/TradingFacade.h"
#include "util/Number.h"

#include <concepts>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace robo {

// One value as the order log and the run log print it: a text bare, an
// error as its message, anything else in the program's literal notation
// ({'check': False, 'taxa': None}, [1, 2.5], (87, 85)), so that support
// reads the same lines whichever thread wrote them.
class LogValue
{
public:
    LogValue(const char* text)
        : m_value(std::string(text))
    {
    }
    LogValue(std::string text)
        : m_value(std::move(text))
    {
    }
    LogValue(std::string_view text)
        : m_value(std::string(text))
    {
    }
    LogValue(const FacadeJson& value)
        : m_value(value)
    {
    }
    LogValue(const Number& number);
    LogValue(const std::exception& error)
        : m_value(std::string(error.what()))
    {
    }
    LogValue(std::nullptr_t) { }
    LogValue(std::nullopt_t) { }
    template <typename T>
    requires std::integral<T> || std::floating_point<T> LogValue(T number)
        : m_value(number)
    {
    }

    // A fixed-size group printed in round brackets.
    static LogValue tuple(std::vector<FacadeJson> items);

    // The printed form of the value as one log argument.
    std::string str() const;

private:
    FacadeJson m_value;
    bool m_isTuple = false;
};

// The literal notation of a value nested in a map, list or pair: texts quoted
// and escaped, numbers as the program writes them.
std::string literal_text(const FacadeJson& value);

// A text between quotes the way the program shows it: single quotes unless
// the text holds a single quote and no double quote; backslashes, the chosen
// quote and characters that do not print are escaped. A text past
// kOutsideTextLimit characters is cut (util/LogLine.h): the values printed
// are the broker's, and a log line must stay short whatever they hold.
std::string quoted_text(std::string_view utf8);

FacadeJson to_json(const Number& number);

} // namespace robo
