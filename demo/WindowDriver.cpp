#include "demo/WindowDriver.h"

#include "gui/handlers/RobotProgram.h"

#include "ui_MainWindow.h"

#include <QTextBlock>
#include <QTextDocument>

namespace robo::demo {

namespace {

QString cell(const QTableWidget& table, int row, int column)
{
    const QTableWidgetItem* item = table.item(row, column);
    return item ? item->text() : QString();
}

void typeInto(QLineEdit& field, const QString& text)
{
    field.setFocus();
    field.clear();
    field.insert(text);
}

} // namespace

WindowDriver::WindowDriver(RobotProgram& program, int expected_signals)
    : m_program(program)
    , m_ui(program.window().ui())
    , m_expected(expected_signals)
{
    // The view announces a paragraph while it is still being filled in; it is
    // read once the append that made it has finished.
    connect(m_ui.textEdit_stdout->document(), &QTextDocument::contentsChanged, this, &WindowDriver::printNewParagraphs,
        Qt::QueuedConnection);
}

void WindowDriver::start(const QString& email, const QString& password)
{
    typeInto(*m_ui.lineEdit_email, email);
    typeInto(*m_ui.lineEdit_senha, password);
    m_ui.pushButton_iniciar->click();
}

void WindowDriver::stop()
{
    m_ui.pushButton_parar->click();
}

bool WindowDriver::run_in_progress() const
{
    return m_program.control().run_in_progress() || !m_ui.pushButton_iniciar->isEnabled();
}

bool WindowDriver::is_final_status(const QString& situacao)
{
    // A row the run cancelled as it ended, or because it started too late, did
    // not end by its own reason: the run did.
    for (const char* ended_by_the_run : { "Cancelado: Desligado.", "Cancelado: Robo Iniciado Posteriormente." }) {
        if (situacao == QString::fromUtf8(ended_by_the_run)) {
            return false;
        }
    }
    for (const char* prefix :
        { "Win ", "Loss ", "Equal ", "Cancelado", "Ordem Recusada", "Ordem Sem Resposta", "Ordem Não Enviada" }) {
        if (situacao.startsWith(QString::fromUtf8(prefix))) {
            return true;
        }
    }
    // "Erro Resultado {}." is final; "Erro Resultado {} | Pegando Pela Corretora." is not yet.
    return situacao.startsWith(QStringLiteral("Erro Resultado")) && !situacao.contains(QLatin1Char('|'));
}

bool WindowDriver::is_failure_line(const QString& text)
{
    for (const char* prefix : { "Ocorreu um erro", "Erro ao Iniciar o Robo.", "Senha ou e-mail incorretos.",
             "Outro Robo Já Está Rodando Nesta Pasta.", "Layout da Lista Inválido.", "E-mail vazio.", "Senha vazia.",
             "Lista Não Selecionada." }) {
        if (text.startsWith(QString::fromUtf8(prefix))) {
            return true;
        }
    }
    return false;
}

std::vector<SignalRow> WindowDriver::rows() const
{
    const QTableWidget& table = *m_ui.tableWidget_entradas;
    std::vector<SignalRow> out;
    for (int r = 0; r < table.rowCount(); ++r) {
        out.push_back({ cell(table, r, 0), cell(table, r, 1), cell(table, r, 2), cell(table, r, 3), cell(table, r, 4),
            cell(table, r, 5), cell(table, r, 6) });
    }
    return out;
}

bool WindowDriver::all_settled() const
{
    const auto shown = rows();
    if (static_cast<int>(shown.size()) != m_expected) {
        return false;
    }
    for (const auto& row : shown) {
        if (!is_final_status(row.situacao)) {
            return false;
        }
    }
    return true;
}

RunSummary WindowDriver::summary() const
{
    return { m_ui.lineEdit_saldo->text(), m_ui.lineEdit_ganho->text(), m_ui.lineEdit_wins->text(),
        m_ui.lineEdit_hits->text(), rows() };
}

void WindowDriver::printNewParagraphs()
{
    const QTextDocument& document = *m_ui.textEdit_stdout->document();
    // An empty view still has one (empty) block; the first append fills it.
    const int complete = document.isEmpty() ? 0 : document.blockCount();
    for (; m_printed < complete; ++m_printed) {
        const QString line = document.findBlockByNumber(m_printed).text();
        noteFailure(line);
        if (on_log_line) {
            on_log_line(line);
        }
    }
}

void WindowDriver::noteFailure(const QString& line)
{
    // A paragraph of an entry is "[HH:MM:SS] - text"; a further line of the same entry has no stamp.
    static const QString kStampEnd = QStringLiteral("] - ");
    const int stamp = line.startsWith(QLatin1Char('[')) ? line.indexOf(kStampEnd) : -1;
    const QString text = stamp < 0 ? line : line.mid(stamp + kStampEnd.size());
    if (m_failure.isEmpty()) {
        if (is_failure_line(text)) {
            m_failure << text;
            m_failureOpen = true;
        }
        return;
    }
    // The entry right after the failure says why (the login's reason, the step
    // that failed), as do the further lines of the failure's own entry.
    if (m_failureOpen && text != QStringLiteral("O Robo Foi PARADO.")) {
        m_failure << text;
    }
    m_failureOpen = stamp < 0 && m_failureOpen;
}

} // namespace robo::demo
