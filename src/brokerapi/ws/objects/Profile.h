#pragma once

#include "brokerapi/Json.h"
#include "brokerapi/ws/objects/Base.h"

#include <mutex>
#include <optional>
#include <string>

namespace robo::brokerapi {

// What the broker last reported about the logged-in account. Each field is
// read and written whole under the object's lock; nullopt means absent.
class Profile final : public objects::Base
{
public:
    Profile();

    std::optional<Json> skey() const { return get(m_skey); }
    void set_skey(Json value) { put(m_skey, std::move(value)); }
    std::optional<Json> balance() const { return get(m_balance); }
    void set_balance(Json value) { put(m_balance, std::move(value)); }
    std::optional<Json> balance_id() const { return get(m_balanceId); }
    void set_balance_id(Json value) { put(m_balanceId, std::move(value)); }
    std::optional<Json> balance_type() const { return get(m_balanceType); }
    void set_balance_type(Json value) { put(m_balanceType, std::move(value)); }
    std::optional<Json> balances() const { return get(m_balances); }
    void set_balances(Json value) { put(m_balances, std::move(value)); }
    std::optional<Json> currency_char() const { return get(m_currencyChar); }
    void set_currency_char(Json value) { put(m_currencyChar, std::move(value)); }

    // The last "profile" payload: a map, or false when the broker refused the
    // session id; nullopt while an answer is awaited.
    std::optional<Json> msg() const { return get(m_msg); }
    void set_msg(std::optional<Json> value);

    std::optional<std::string> currency() const;
    // "BRL" in any letter case raises the minimum entry to 2 for good.
    void set_currency(const std::string& code);
    int minimum_amount() const;

    // Whole hours; written in minutes and truncated toward zero. An offset
    // that is no finite number of int hours raises std::invalid_argument.
    int time_zone() const;
    void set_time_zone(double minutes);

private:
    std::optional<Json> get(const std::optional<Json>& field) const;
    void put(std::optional<Json>& field, Json value);

    mutable std::mutex m_mutex;
    std::optional<Json> m_skey, m_balance, m_balanceId, m_balanceType, m_balances, m_currencyChar, m_msg;
    std::optional<std::string> m_currency;
    int m_minimumAmount = 1;
    int m_timeZone = -3;
};

} // namespace robo::brokerapi
