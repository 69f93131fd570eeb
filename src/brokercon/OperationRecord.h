#pragma once

#include "brokerapi/facade/TradingFacade.h"
#include "brokercon/UnansweredOrder.h"
#include "util/Number.h"

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace robo {

// The session's one account of a placed order. The workers decide from it
// whether the broker took the order (`check`) and read the order id, entry
// rate and expiry for the result check; the result check then fills
// `result` and `profit`.
struct OperationRecord
{
    // Which keys the record has and in which order they print.
    enum class Shape {
        Option, // binary or digital: ... profit, taxa, exp_time
        Margin, // no exp_time key
        BinaryError, // ... result, exp_time, profit, taxa
    };

    Shape shape = Shape::Option;
    bool check = false;
    FacadeJson id_number = 0; // order id, or the broker's refusal value
    std::string tipo;
    std::string result = "open";
    Number profit { 0 };
    std::optional<Number> taxa; // entry rate / strike; 0 for a refused digital order
    std::optional<Number> exp_time; // seconds since the epoch
    // Sent, but neither taken nor refused: no answer came and the broker's books
    // did not show it (or could not be asked). Never sent again; not printed.
    bool no_answer = false;
    // What the search for it looks for, while it may still be found.
    std::optional<UnansweredOrder> sought;
    // When the broker gave no expiry (its position could not be read): the one the
    // order asked for, so that the wait for its result keeps its own bound. Not printed.
    std::optional<double> expected_expiry;
    // What the order put at stake and the payout percent it was placed at (when the
    // caller knew it): no honest settlement loses more or gains much more. Not printed.
    double stake = 0;
    std::optional<double> payout;
    // Found in the broker's books after its answer was lost: they may hold its
    // settlement already.
    bool found_in_books = false;
    // Given up before it was sent (no request id free): nothing reached the
    // broker, so it is neither refused nor unanswered. Not printed.
    bool not_sent = false;
    // Never sent: the broker's clock would have given it another expiry than
    // its signal's (ExpiryMismatchError). Not printed.
    bool expiry_mismatch = false;

    static OperationRecord open(std::string tipo, Shape shape);
    static OperationRecord error(std::string tipo, Shape shape);
    // The error record of a placement that failed with `cause`.
    static OperationRecord error(std::string tipo, Shape shape, const std::exception& cause);

    // The keys in their order, as the order log prints the record.
    FacadeJson to_json() const;
};

using OperationRecordPtr = std::shared_ptr<OperationRecord>;

// Channel -> order-number text -> record.
using OperationMap = std::map<std::string, std::map<std::string, OperationRecordPtr>>;

} // namespace robo
