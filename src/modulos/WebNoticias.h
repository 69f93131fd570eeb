#pragma once

#include "globais/NewsBoard.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <thread>

namespace robo {

inline constexpr std::chrono::seconds kNewsInterval { 10800 };
// A read that failed is tried again this much sooner than a good one.
inline constexpr std::chrono::seconds kNewsRetryInterval { 900 };

enum class NewsPass {
    Read, // the page was read and its events published
    Failed, // no usable page this time
    NotConfigured, // no calendar address in "Servidores.ini"
};

// One pass of the calendar reader: fetches the page named by the setting
// "calendario" and publishes its events with today's date. A reply other
// than 200 empties the list; a failure leaves it as it was. Every failure
// leaves one line in the error file.
NewsPass read_calendar_once(NewsBoard& board, const std::filesystem::path& error_file = "erros.txt");

// The reader thread's body: a pass at once, then one after each wait, until
// `stop` is requested. Every wait goes through the process clock.
void WebNoticias(std::stop_token stop, NewsBoard& board);

// Starts the reader on Monday to Friday (local date); no thread at the
// weekend. `board` must outlive the thread.
std::optional<std::jthread> getNoticias(NewsBoard& board);

} // namespace robo
