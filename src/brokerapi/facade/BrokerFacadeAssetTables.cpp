/*
 * Turns the broker's asset lists into pairs of name and id for the shared actives table, and asks
 * for instruments, asset details and the leader board. The two parsers check the records and throw
 * FacadeError before refresh_actives is called, so a malformed list does not alter the table. Each
 * query holds the mutex of its own kind of answer while it sends and waits, so two callers cannot
 * mix up their answers in one reply slot.
 */
#include "brokerapi/facade/BrokerFacade.h"

#include "brokerapi/BrokerAPI.h"
#include "brokerapi/CountryId.h"
#include "brokerapi/facade/FacadeRead.h"
#include "brokerapi/facade/SlotAsk.h"
#include "brokerapi/ws/channels/AlertRequests.h"
#include "brokerapi/ws/channels/MarketDataQueries.h"

namespace robo {

using brokerapi::ActivesTable;
using brokerapi::ClientAnswers;
using brokerapi::Json;

namespace {

// The binary and turbo actives of the full start-up data, in the answer's order.
ActivesTable binary_actives(const Json& init)
{
    ActivesTable entries;
    for (const char* type : { "binary", "turbo" }) {
        for (const auto& [id, record] :
            field(field(field(init, "result", "start-up data"), type, "start-up data"), "actives", "start-up data")
                .items()) {
            const Json& name = field(record, "name", "active");
            if (!name.is_string()) {
                throw FacadeError("active name is not a text");
            }
            // stoll stops at the first character that is no digit, so the count it used is
            // compared with the length of the id: "76" uses 2 of 2 and passes, "76a" uses 2 of 3
            // and is refused. Text without a number, or a number too large, throws and leaves the
            // count at 0, which is refused too.
            std::size_t used = 0;
            std::int64_t activeId = 0;
            try {
                activeId = std::stoll(id, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != id.size()) {
                throw FacadeError("active id is not an integer: " + id);
            }
            entries.emplace_back(second_piece(name.get<std::string>()), activeId);
        }
    }
    return entries;
}

// A null answer is what get_instruments returns once its tries are used up. It throws here, so a
// list that never came is not taken for an empty one.
ActivesTable instrument_actives(const Json& answer, const std::string& type)
{
    if (answer.is_null()) {
        throw FacadeError("no instrument list of " + type);
    }
    ActivesTable entries;
    for (const Json& entry : field(answer, "instruments", "instrument list")) {
        const Json& name = field(entry, "id", "instrument");
        const Json& activeId = field(entry, "active_id", "instrument");
        if (!name.is_string() || !activeId.is_number_integer()) {
            throw FacadeError("instrument without a text id and an integer active id");
        }
        entries.emplace_back(name.get<std::string>(), activeId.get<std::int64_t>());
    }
    return entries;
}

} // namespace

// The caller shares ownership: the table it received stays alive as long as it holds the pointer,
// and cannot be changed through it.
std::shared_ptr<const ActivesTable> BrokerFacade::get_all_ACTIVES_OPCODE() const
{
    return brokerapi::ACTIVES();
}

void BrokerFacade::get_ALL_Binary_ACTIVES_OPCODE()
{
    brokerapi::refresh_actives(binary_actives(get_all_init()));
}

void BrokerFacade::instruments_input_to_ACTIVES(const std::string& type)
{
    brokerapi::refresh_actives(instrument_actives(get_instruments(type), type));
}

void BrokerFacade::instruments_input_all_in_ACTIVES()
{
    // Each type is read and handed over on its own, so a failure at "forex" comes after the crypto
    // entries have already gone in. update_ACTIVES_OPCODE is the all-or-nothing way.
    for (const char* type : { "crypto", "forex", "cfd" }) {
        instruments_input_to_ACTIVES(type);
    }
}

void BrokerFacade::update_ACTIVES_OPCODE()
{
    // Every list is read before the table changes, so a failed read leaves it whole;
    // the new table is published in one step, ordered by id.
    ActivesTable updates = binary_actives(get_all_init());
    for (const char* type : { "crypto", "forex", "cfd" }) {
        const ActivesTable more = instrument_actives(get_instruments(type), type);
        updates.insert(updates.end(), more.begin(), more.end());
    }
    brokerapi::refresh_actives(updates);
}

// Returns null when resend_tries rounds bring no list. A round that merely times out is followed
// by the next at once; one whose send failed reconnects and pauses first.
FacadeJson BrokerFacade::get_instruments(const std::string& type)
{
    Clock::instance().sleep_for(std::chrono::duration_cast<Clock::Duration>(m_timings.suspend));
    for (int attempt = 0; attempt < m_timings.resend_tries; ++attempt) {
        std::unique_lock slot(m_instrumentsSlot);
        Json answer;
        try {
            // Fetched anew in each round, because connect() in the round before may have replaced
            // the client.
            auto api = client();
            answer = ask_single(
                *api, &ClientAnswers::instruments,
                [&] { brokerapi::channels::Get_instruments { channel(*api) }(Json(type)); }, m_timings.resend,
                m_timings.recheck);
        } catch (const FacadeError&) {
            // Passed on to the caller: only other exceptions count as a failed send and lead to a
            // reconnect.
            throw;
        } catch (const std::exception&) {
            // The send failed: reconnect without holding the slot, after a pause.
            slot.unlock();
            connect();
            Clock::instance().sleep_for(std::chrono::duration_cast<Clock::Duration>(m_timings.suspend));
            continue;
        }
        if (!answer.is_null()) {
            return answer;
        }
    }
    return nullptr;
}

FacadeJson BrokerFacade::get_financial_information(const FacadeJson& activeId)
{
    auto api = client();
    std::lock_guard slot(m_financialSlot);
    return ask_single(
        *api, &ClientAnswers::financial_information,
        [&] { brokerapi::channels::GetFinancialInformation { channel(*api) }(activeId); }, m_timings.reply,
        m_timings.recheck);
}

FacadeJson BrokerFacade::get_name_by_activeId(const FacadeJson& activeId)
{
    const Json info = get_financial_information(activeId);
    // at() throws on a missing level and on a value that is no object, a null answer included, so
    // each of these cases ends as a null name.
    try {
        return info.at("msg").at("data").at("active").at("name");
    } catch (const std::exception&) {
        return nullptr;
    }
}

FacadeJson BrokerFacade::get_leader_board(const std::string& country, std::int64_t from_position,
    std::int64_t to_position, std::int64_t near_traders_count, std::int64_t user_country_id,
    std::int64_t near_traders_country_count, std::int64_t top_country_count, std::int64_t top_count,
    std::int64_t top_type)
{
    // Looked up before the lock is taken, so an unknown country sends no request.
    const auto countryId = brokerapi::Country::id_of(country);
    if (!countryId) {
        throw FacadeError("unknown country: " + country);
    }
    auto api = client();
    std::lock_guard slot(m_leaderBoardSlot);
    return ask_single(
        *api, &ClientAnswers::leaderboard_deals_client,
        [&] {
            // The order here differs from this method's own parameters: the countries come first,
            // and the near-traders count by country precedes the plain one. All are plain Json, so
            // a swap would compile unnoticed.
            brokerapi::channels::Leader_Board { channel(*api) }(Json(*countryId), Json(user_country_id),
                Json(from_position), Json(to_position), Json(near_traders_country_count), Json(near_traders_count),
                Json(top_country_count), Json(top_count), Json(top_type));
        },
        m_timings.reply, m_timings.recheck);
}

} // namespace robo
