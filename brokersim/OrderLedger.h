#pragma once

#include "brokersim/SimTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace robo::sim {

// The broker's own count of the orders it received and the options they opened, kept
// over its whole life (across connections and restarts). Orders are numbered from 1 in
// the order their frames are handled; the fault switches name orders by that number.
// Safe from any thread.
class OrderLedger
{
public:
    using Tally = std::map<std::pair<std::string, std::int64_t>, OrderTally>; // (asset, minute) -> counts

    // Called after every change, outside the ledger's lock (the broker wakes its waiters).
    void on_change(std::function<void()> listener);

    // An order frame for `asset` arrived at `arrival_ms` (broker clock); returns its number.
    int order_received(const std::string& asset, std::int64_t arrival_ms);
    // Order `order` opened `option`; `order` 0 books an option opened outside an order frame.
    void option_opened(int order, OpenedOption option);
    // `profit` is net: what the account gained or lost.
    void option_settled(std::int64_t id, const std::string& result, double profit);
    // The number of the order that opened option `id`.
    std::optional<int> order_of(std::int64_t id) const;
    // The answer to an order frame left the broker.
    void order_answered();

    Tally tally() const;
    std::vector<OpenedOption> opened() const;
    int answered() const;

private:
    void changed() const;

    mutable std::mutex m_mutex;
    std::function<void()> m_listener;
    int m_received = 0;
    int m_answered = 0;
    std::map<int, std::pair<std::string, std::int64_t>> m_orderKeys; // order number -> tally key
    Tally m_tally;
    std::vector<OpenedOption> m_opened;
    std::map<std::int64_t, std::size_t> m_index; // option id -> place in m_opened
    std::map<std::int64_t, int> m_orderOf; // option id -> order number
};

} // namespace robo::sim
