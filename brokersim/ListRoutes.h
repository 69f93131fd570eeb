#pragma once

#include <filesystem>
#include <string>

namespace robo::sim {

class SimBroker;

// The list server's endpoint, GET "/listas" with the form field lista_key in
// the body. The list of a key is the file <folder>/<key with ':' as '_'>.txt
// (so "davazelt_lista:1:9:1m:smg" is "davazelt_lista_1_9_1m_smg.txt"), read at
// each request. Found: 200 with a JSON string holding {"data": [[key, text]]};
// no such file: 404; a key outside [a-z0-9_:] or longer than 200: 400.
void register_list_routes(SimBroker& broker, std::filesystem::path folder);

// The file name a key's list is read from.
std::string list_file_name(const std::string& key);

} // namespace robo::sim
