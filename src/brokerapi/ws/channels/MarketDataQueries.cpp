/*
 * Builds the market data requests: candles, instruments and the asset profile. The first two send
 * small bodies made from their arguments, while the profile request carries a GraphQL document
 * that is assembled once and then shared by later calls. All of them go out in a versioned
 * envelope through Base.
 */
#include "brokerapi/ws/channels/MarketDataQueries.h"

namespace robo::brokerapi::channels {

const std::string& financial_information_query()
{
    // The lambda runs on the first call only, and initialization of a local static is thread-safe,
    // so callers can keep the returned reference.
    static const std::string query = [] {
        static const char* const items[] = { "active(id: $activeId) {", "id",
            "name(source: TradeRoom, locale: $locale)", "ticker", "media {", "siteBackground", "}", "charts {", "dtd {",
            "change", "}", "m1 {", "change", "}", "y1 {", "change", "}", "ytd {", "change", "}", "}",
            "index_fininfo: fininfo {", "... on Index {", "description(locale: $locale)", "}", "}", "fininfo {",
            "... on Pair {", "type", "description(locale: $locale)", "currency {", "name(locale: $locale)", "}",
            "base {", "name(locale: $locale)", "... on Stock {", "company {", "country {", "nameShort", "}", "gics {",
            "sector", "industry", "}", "site", "domain", "}", "keyStat {", "marketCap", "peRatioHigh", "}", "}",
            "... on CryptoCurrency {", "site", "domain", "coinsInCirculation", "maxCoinsQuantity", "volume24h",
            "marketCap", "}", "}", "}", "}", "}", "}" };
        // This opening brace is closed by the last item of the list, so added fields must keep the
        // braces balanced.
        std::string text = "query GetAssetProfileInfo($activeId:ActiveID!, $locale: LocaleName){";
        for (const char* item : items)
            text += std::string("\n ") + item;
        return text;
    }();
    return query;
}

void GetCandles::operator()(
    const Json& active_id, const Json& interval, const Json& count, const Json& endtime, const Json& req_id) const
{
    Json body = Json::object();
    // Only the asset and the end time are made integers; the size and the count keep the type they
    // were given.
    body["active_id"] = py_int(active_id);
    body["size"] = interval;
    body["to"] = py_int(endtime);
    body["count"] = count;
    body[""] = active_id;
    // The default "0" is not empty and so goes out unchanged; a caller who passes an empty text
    // gets a counter id instead.
    send_websocket_request(name, request_envelope("get-candles", "2.0", std::move(body)), req_id);
}

void Get_instruments::operator()(const Json& types) const
{
    Json body = Json::object();
    body["type"] = types;
    send_websocket_request(name, request_envelope("get-instruments", "4.0", std::move(body)));
}

void GetFinancialInformation::operator()(const Json& activeId) const
{
    Json variables = Json::object();
    // The query also declares $locale, but without "!", which makes it optional in GraphQL;
    // $activeId is required.
    variables["activeId"] = activeId;
    Json body = Json::object();
    body["query"] = financial_information_query();
    // Has to match the name that follows "query" in the document, or the operation would not be
    // found.
    body["operationName"] = "GetAssetProfileInfo";
    body["variables"] = std::move(variables);
    send_websocket_request(name, request_envelope("get-financial-information", "1.0", std::move(body)));
}

} // namespace robo::brokerapi::channels
