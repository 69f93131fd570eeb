#pragma once

#include "globais/SignalRecord.h"
#include "robot/RunContext.h"
#include "robot/execution/LayoutPolicy.h"
#include "util/Number.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace robo {
class BrokerSession;
class BrokerExtras;
} // namespace robo

namespace robo::execution {

// One signal worker's hold on its run and its record: the messages, the row
// changes of its layout, the run's counters and money, and the stop tests.
//
// Rows, counters and money are written only while the run that started the
// worker is the current one: a worker left over from a stopped run must not
// write into the next run's schedule (the same slot and number may exist
// there) nor count in its totals.
class SignalJob
{
public:
    SignalJob(std::shared_ptr<RunContext> run, SignalRecordPtr record);

    const LayoutPolicy& layout() const { return *m_layout; }
    BrokerSession& session() { return *m_run->corretora; }
    BrokerExtras& extras() { return *m_extras; }
    const std::shared_ptr<BrokerExtras>& extras_handle() const { return m_extras; }
    const std::shared_ptr<RunContext>& run() const { return m_run; }

    // Fields the list gave; they never change while the worker runs.
    int number() const { return m_number; }
    const std::string& par() const { return m_par; }
    const std::string& direcao() const { return m_direcao; }
    const std::string& hora() const { return m_hora; }
    int timeframe() const { return m_timeframe; }
    // "Número: <number + 1> | ", the head of every message about the signal.
    const std::string& numero() const { return m_numero; }

    // The record's own fields, read and written under the robot state's lock.
    bool cancelled() const;
    // Cancelled, or a cancel came after the signal's order left: nothing more is sent.
    bool cancel_seen() const;
    // The look at the cancel just before a send (reservar_envio): true when the
    // order may leave, and from then on a cancel is refused.
    bool claim_send();
    std::string datetime_atual() const;
    std::string expiracao() const;
    void set_times(std::string datetime_atual, std::string expiracao);
    void set_expiracao(std::string expiracao);
    SignalRecord& record() { return *m_record; }

    void log(std::string_view text);
    void status(std::string_view situacao);
    void cancel(std::string_view razao);
    void close();
    void show_ganho(Number ganho);
    void cancel_overlapping();

    void count_win();
    void count_hit();
    void add_ganho(Number profit);
    void set_saldo(Number saldo);

    bool current() const { return m_run->is_current(); }

    // Stop win or stop loss reached: logs it, cancels the record and answers
    // true. Profit and levels compare unrounded.
    bool stop_level_reached();
    static bool parar();

private:
    // Changes the record through the table operation of the run's layout and
    // has the window redraw it; a worker of an ended run leaves the tables alone.
    template <typename Arg>
    void changeRecord(void (*mt4)(const SignalRecord&, Arg), void (*standard)(const SignalRecord&, Arg),
        std::type_identity_t<Arg> arg);

    std::shared_ptr<RunContext> m_run;
    SignalRecordPtr m_record;
    const LayoutPolicy* m_layout;
    std::shared_ptr<BrokerExtras> m_extras;
    int m_number = 0;
    std::string m_par, m_direcao, m_hora, m_numero;
    int m_timeframe = 0;
};

// "Número: 4 | " for the record numbered 3.
std::string numero_of(int number);

} // namespace robo::execution
