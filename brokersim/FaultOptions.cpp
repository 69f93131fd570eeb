/*
 * Turns command-line fault switches into actions on a broker. One table describes the switches,
 * and recognising, parsing and both usage texts all loop over it, so a new row reaches them
 * together. Parsing needs no broker: it turns each value into a closure, which apply_fault_options
 * runs later. A bad value can thus be reported before any fault is switched on.
 */
#include "brokersim/FaultOptions.h"

#include "brokersim/LargeFrames.h"
#include "brokersim/Scenario.h"
#include "brokersim/SimBroker.h"

#include "util/Numbers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace robo::sim {

namespace {

// The error texts below and the usage help spell this limit out as 86400, so they must change with
// it.
constexpr double kLongestSpan = 24 * 60 * 60; // seconds

// A switch whose value is a count of orders, a whole number from 1.
FaultSwitch count(std::string name, std::string help, std::function<void(int, SimBroker&, RunningFaults&)> use)
{
    // The reader takes its own copy of name for the error text, since the original is moved into
    // the row at the end.
    auto read = [name, use](const std::string& text, std::string& error) -> FaultApply {
        const auto value = parse_whole(text);
        // The upper bound keeps the cast to int below from losing digits.
        if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) {
            error = "bad " + name + " \"" + text + "\" (a whole number from 1)";
            return {};
        }
        return
            [n = static_cast<int>(*value), use](SimBroker& broker, RunningFaults& running) { use(n, broker, running); };
    };
    return { std::move(name), "N", std::move(help), std::move(read) };
}

// A switch whose value is a span in seconds on the broker clock, from 0 to a day.
FaultSwitch span(
    std::string name, std::string help, std::function<void(std::chrono::milliseconds, SimBroker&, RunningFaults&)> use)
{
    auto read = [name, use](const std::string& text, std::string& error) -> FaultApply {
        const auto seconds = parse_decimal(text);
        // NaN would slip through both range comparisons, as each is false for it, so isfinite has
        // to catch it.
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > kLongestSpan) {
            error = "bad " + name + " \"" + text + "\" (seconds from 0 to 86400, a fraction allowed)";
            return {};
        }
        // Rounds to the nearest millisecond: 1.5 becomes 1500, while 0.0004 becomes 0.
        return [length = std::chrono::milliseconds(std::llround(*seconds * 1000.0)), use](
                   SimBroker& broker, RunningFaults& running) { use(length, broker, running); };
    };
    return { std::move(name), "S", std::move(help), std::move(read) };
}

// Cuts out the field that starts at `at` and moves `at` past its comma. The end is marked by size
// + 1 rather than size, so a trailing comma still yields a last, empty field: "5," gives "5" (at =
// 2), then "" (at = 3), then nothing.
std::optional<std::string> field(const std::string& text, std::size_t& at)
{
    if (at > text.size())
        return std::nullopt;
    const auto comma = text.find(',', at);
    std::string value = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at = comma == std::string::npos ? text.size() + 1 : comma + 1;
    return value;
}

FaultApply read_large_frames(const std::string& text, std::string& error)
{
    std::size_t at = 0;
    const auto bytes = field(text, at);
    const auto rate = field(text, at);
    const auto length = field(text, at);
    const auto name = field(text, at);
    // A missing or unreadable number falls back to one that the check below refuses: 0 for bytes
    // and rate, but -1 for seconds, where 0 is valid and means no end.
    const std::int64_t byteCount = parse_whole(bytes.value_or("")).value_or(0);
    const double perSecond = parse_decimal(rate.value_or("")).value_or(0.0);
    const double seconds = parse_decimal(length.value_or("")).value_or(-1.0);
    // NAME may be left out but not left empty. If `at` has not passed the end after four fields,
    // another comma was found, and the extra field makes the value bad.
    if (byteCount < 1 || byteCount > (std::int64_t { 1 } << 30) || !std::isfinite(perSecond) || perSecond <= 0
        || perSecond > 1000 || !std::isfinite(seconds) || seconds < 0 || seconds > kLongestSpan
        || (name && name->empty()) || at <= text.size()) {
        error = "bad --large-frames \"" + text
            + "\" (BYTES,RATE,SECONDS[,NAME]: BYTES from 1 to 1073741824, RATE frames a second above 0 and at most"
              " 1000, SECONDS from 0 to 86400)";
        return {};
    }
    LargeFrameStream stream;
    stream.bytes = static_cast<std::size_t>(byteCount);
    stream.per_second = perSecond;
    stream.span = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
    if (name)
        stream.name = *name;
    return [stream](SimBroker& broker, RunningFaults&) { broker.large_frames().start(stream); };
}

} // namespace

// A new switch is one row here: its option, its help (a line break continues it on the
// next usage line), and what its value sets; a value of another form than a count or a
// span brings its own reader, as --large-frames does.
const std::vector<FaultSwitch>& fault_switches()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The order of the rows is also the order in which faults are applied and listed in the
    // usage.
    static const std::vector<FaultSwitch> table {
        count("--drop-after-order", "the Nth order is executed, then its connection is cut unanswered",
            [](int n, SimBroker& broker, RunningFaults&) { broker.scenario().drop_after_order = n; }),
        span("--order-answer-delay", "every order is executed at once and answered S seconds later",
            [](std::chrono::milliseconds s, SimBroker& broker, RunningFaults&) {
                broker.scenario().order_answer_delay = s;
            }),
        span("--refuse-reconnects", "after the broker cuts connections, new ones are refused for S seconds",
            [](std::chrono::milliseconds s, SimBroker& broker, RunningFaults&) {
                broker.scenario().refuse_reconnects = s;
            }),
        count("--withhold-settlement", "the Nth order settles, but its settlement is never pushed",
            [](int n, SimBroker& broker, RunningFaults&) { broker.scenario().withhold_settlement_of_order = n; }),
        count("--restart-after-order",
            "the broker restarts once the Nth order is answered (same port and\n"
            "certificate; accounts and orders kept)",
            [](int n, SimBroker& broker, RunningFaults& running) { running.restart.emplace(broker, n); }),
        { "--large-frames", "BYTES,RATE,S[,NAME]",
            "RATE frames a second of BYTES each, named NAME (\"large-frame\"),\n"
            "to every connection with a session, for S seconds from the\n"
            "first (0: no end)",
            read_large_frames },
    };
    return table;
}

bool is_fault_option(const std::string& name)
{
    for (const auto& row : fault_switches())
        if (row.name == name)
            return true;
    return false;
}

ParsedFaultOptions parse_fault_options(const std::map<std::string, std::string>& args)
{
    ParsedFaultOptions parsed;
    // Walks the table, not the arguments, so "first bad option" means first in table order,
    // whatever was typed first. Arguments that match no row are passed over; is_fault_option lets
    // a caller detect those.
    for (const auto& row : fault_switches()) {
        const auto given = args.find(row.name);
        if (given == args.end())
            continue;
        // An empty function is the sign of a bad value; read has then already filled in
        // parsed.error.
        FaultApply apply = row.read(given->second, parsed.error);
        if (!apply) {
            parsed.faults.clear(); // the first bad option is the one reported
            return parsed;
        }
        parsed.faults.push_back(std::move(apply));
    }
    return parsed;
}

// Of the present rows only --restart-after-order stores something in running; the others act on
// the broker alone.
void apply_fault_options(const ParsedFaultOptions& parsed, SimBroker& broker, RunningFaults& running)
{
    for (const auto& apply : parsed.faults)
        apply(broker, running);
}

std::string fault_usage_options()
{
    constexpr std::size_t kIndent = 18; // under the first option after "usage: broker-sim "
    constexpr std::size_t kWidth = 90;
    std::string usage;
    std::string line(kIndent, ' ');
    for (const auto& row : fault_switches()) {
        const std::string option = "[" + row.name + " " + row.value + "]";
        // Starts a new line when a space and the next option would pass kWidth. The first test
        // keeps an option too long for any line from leaving a blank one before it.
        if (line.size() > kIndent && line.size() + 1 + option.size() > kWidth) {
            usage += line + "\n";
            line.assign(kIndent, ' ');
        }
        line += (line.size() > kIndent ? " " : "") + option;
    }
    return usage + line + "\n";
}

std::string fault_usage_help()
{
    constexpr std::size_t kHelpColumn = 25;
    std::string usage = "  faults: orders (binary, turbo, digital) count from 1 over the broker's life; N is a whole\n"
                        "  number from 1, S seconds on the broker clock (0 to 86400, a fraction allowed)\n";
    for (const auto& row : fault_switches()) {
        std::string text = "  " + row.name;
        // Pads the name to the help column, or by one space if it reaches that far: "
        // --large-frames" has 16 characters and gains 9 spaces.
        text.resize(std::max(kHelpColumn, text.size() + 1), ' ');
        // A line break in the help is followed by an indent, so continued text stays in the help
        // column.
        for (const char c : row.help)
            text += c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, c);
        usage += text + "\n";
    }
    return usage;
}

} // namespace robo::sim
