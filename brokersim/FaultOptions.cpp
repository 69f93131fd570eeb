#include "brokersim/FaultOptions.h"

#include "brokersim/Scenario.h"

#include "util/Numbers.h"

#include <cmath>
#include <limits>

namespace robo::sim {

namespace {

constexpr double kLongestSpan = 24 * 60 * 60; // seconds

bool read_count(const std::map<std::string, std::string>& args, const std::string& name, int& out, std::string& error)
{
    const auto it = args.find(name);
    if (it == args.end())
        return true;
    const auto value = parse_whole(it->second);
    if (!value || *value < 1 || *value > std::numeric_limits<int>::max()) {
        error = "bad " + name + " \"" + it->second + "\" (a whole number from 1)";
        return false;
    }
    out = static_cast<int>(*value);
    return true;
}

bool read_span(const std::map<std::string, std::string>& args, const std::string& name, std::chrono::milliseconds& out,
    std::string& error)
{
    const auto it = args.find(name);
    if (it == args.end())
        return true;
    const auto seconds = parse_decimal(it->second);
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > kLongestSpan) {
        error = "bad " + name + " \"" + it->second + "\" (seconds from 0 to 86400, a fraction allowed)";
        return false;
    }
    out = std::chrono::milliseconds(std::llround(*seconds * 1000.0));
    return true;
}

std::optional<std::string> field(const std::string& text, std::size_t& at)
{
    if (at > text.size())
        return std::nullopt;
    const auto comma = text.find(',', at);
    std::string value = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at = comma == std::string::npos ? text.size() + 1 : comma + 1;
    return value;
}

bool read_large_frames(
    const std::map<std::string, std::string>& args, std::optional<LargeFrameStream>& out, std::string& error)
{
    const auto it = args.find("--large-frames");
    if (it == args.end())
        return true;
    std::size_t at = 0;
    const auto bytes = field(it->second, at);
    const auto rate = field(it->second, at);
    const auto span = field(it->second, at);
    const auto name = field(it->second, at);
    const std::int64_t byteCount = parse_whole(bytes.value_or("")).value_or(0);
    const double perSecond = parse_decimal(rate.value_or("")).value_or(0.0);
    const double seconds = parse_decimal(span.value_or("")).value_or(-1.0);
    if (byteCount < 1 || byteCount > (std::int64_t { 1 } << 30) || !std::isfinite(perSecond) || perSecond <= 0
        || perSecond > 1000 || !std::isfinite(seconds) || seconds < 0 || seconds > kLongestSpan
        || (name && name->empty()) || at <= it->second.size()) {
        error = "bad --large-frames \"" + it->second
            + "\" (BYTES,RATE,SECONDS[,NAME]: BYTES from 1 to 1073741824, RATE frames a second above 0 and at most"
              " 1000, SECONDS from 0 to 86400)";
        return false;
    }
    LargeFrameStream stream;
    stream.bytes = static_cast<std::size_t>(byteCount);
    stream.per_second = perSecond;
    stream.span = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
    if (name)
        stream.name = *name;
    out = stream;
    return true;
}

} // namespace

bool is_fault_option(const std::string& name)
{
    return name == "--drop-after-order" || name == "--order-answer-delay" || name == "--refuse-reconnects"
        || name == "--withhold-settlement" || name == "--restart-after-order" || name == "--large-frames";
}

ParsedFaultOptions parse_fault_options(const std::map<std::string, std::string>& args)
{
    ParsedFaultOptions parsed;
    FaultOptions& f = parsed.faults;
    std::string& e = parsed.error;
    // The first bad option is the one reported.
    if (read_count(args, "--drop-after-order", f.drop_after_order, e)
        && read_span(args, "--order-answer-delay", f.order_answer_delay, e)
        && read_span(args, "--refuse-reconnects", f.refuse_reconnects, e)
        && read_count(args, "--withhold-settlement", f.withhold_settlement, e)
        && read_count(args, "--restart-after-order", f.restart_after_order, e))
        read_large_frames(args, f.large_frames, e);
    return parsed;
}

void apply_fault_options(const FaultOptions& faults, Scenario& scenario)
{
    scenario.drop_after_order = faults.drop_after_order;
    scenario.order_answer_delay = faults.order_answer_delay;
    scenario.refuse_reconnects = faults.refuse_reconnects;
    scenario.withhold_settlement_of_order = faults.withhold_settlement;
}

} // namespace robo::sim
