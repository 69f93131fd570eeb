#pragma once

namespace robo::sim {

class SimBroker;

// The routes and frame handlers a broker serves from the start; tests may replace any of
// them with add_http_route / add_ws_handler.
void register_auth_routes(SimBroker& broker); // login, two-factor, logout, events
void register_account_routes(SimBroker& broker); // appinit, getprofile, token, buyback, changebalance
void register_session_handlers(SimBroker& broker); // ssid, subscriptions, initialisation frames

} // namespace robo::sim
