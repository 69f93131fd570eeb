#pragma once

#include "config_models/ConfigStore.h"
#include "gerenciamento/GerenManual.h"
#include "gerenciamento/Soros.h"
#include "gerenciamento/sorosgale.h"
#include "gerenciamento/sorosgalev3.h"
#include "globais/DadosRobot.h"
#include "globais/MarketCaches.h"
#include "globais/NewsBoard.h"
#include "globais/Shared.h"
#include "globais/SignalSchedule.h"
#include "util/Number.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace robo {

// The process-wide robot state, shared by the GUI thread, the run thread, the
// signal workers and the cache and news threads.
//
// How each member is shared:
// - atomics: flags and counters, read and set without the lock;
// - Shared<T>: values replaced as a whole (lists, maps, texts, money);
// - "guarded by lock": read and written only while holding `lock`.
// Read-modify-write steps (adding a profit, taking the overlap lock with its
// owner, calling a shared money-management object, any access to the schedule
// or to its records' fields) hold `lock` for the whole step, and never across
// a sleep, a broker call, a file write or a widget call.
class Globais
{
public:
    Globais();
    Globais(const Globais&) = delete;
    Globais& operator=(const Globais&) = delete;

    static constexpr std::string_view versao = dados_robot::versao;

    mutable std::mutex lock;

    // Money values start as the integer 0 and become floating-point once set.
    Shared<Number> saldo_atual { Number(0) };
    Shared<Number> ganho { Number(0) };
    std::atomic<int> wins { 0 };
    std::atomic<int> hits { 0 }; // results counted as losses
    Shared<Number> stop_win_valor { Number(0) };
    Shared<Number> stop_loss_valor { Number(0) }; // negative once set
    std::atomic<bool> pre_stop_loss { false };
    std::atomic<bool> pre_stop_win { false };
    std::atomic<bool> parar_aplicativo { false };

    // Overlap lock of the MT4 order execution: taken and released together
    // with its owner's number under lock; the flag may be polled without it.
    std::atomic<bool> trava_seguranca { false };
    std::optional<int> trava_seguranca_name; // guarded by lock

    std::atomic<int> soros_nivel_atual { 0 };
    std::atomic<int> linhas_tabela_de_entradas { 0 };
    std::atomic<int> linhas_tabela_de_noticias { 0 };

    Shared<PayoutCache> payout { PayoutCache { { "digital", {} }, { "turbo", {} }, { "binary", {} } } };
    Shared<ProfitCache> payout_t_and_b;
    Shared<OpenTimeCache> abertos;
    Shared<std::vector<std::string>> abertos_lista;

    // The double-click that armed a cancel: only its row's next double-click confirms it.
    struct CancelArm
    {
        double at = 0.0; // seconds since the epoch
        int row = -1; // none armed
    };
    Shared<CancelArm> cancel_arm;
    Shared<std::vector<std::string>> horarios_ja_comecados;
    // Today's calendar events, published together with the date they were
    // read for (dianoticias), replaced as a whole at each download.
    NewsBoard noticias;
    Shared<std::string> email;
    Shared<std::string> modo_login { std::string("demo") };
    Shared<std::string> local_lista { std::string("./lista.txt") };
    Shared<std::vector<std::string>> log_lines;
    Shared<std::optional<double>> sorosgale_primeiro_valor;

    ConfigStore configs;

    SignalSchedule sinais; // guarded by lock
    Shared<std::vector<SignalRecordPtr>> sinais_raw;

    // Money-management objects of the run: guarded by lock, calls included.
    std::shared_ptr<Soros> soros_obj;
    std::shared_ptr<sorosgale> sorosgale_obj;
    std::shared_ptr<sorosgalev3> sorosgale2_obj;
    std::shared_ptr<GerenManual> manual_obj;

    // Adds a result's profit to `ganho` as one step: whole numbers stay whole,
    // anything else becomes floating-point.
    void add_ganho(Number profit);
};

// The one robot state of the process, made on first use.
Globais& globais();

} // namespace robo
