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
    for (const char* prefix :
        { "Win ", "Loss ", "Equal ", "Cancelado", "Ordem Recusada", "Ordem Sem Resposta", "Ordem Não Enviada" }) {
        if (situacao.startsWith(QString::fromUtf8(prefix))) {
            return true;
        }
    }
    // "Erro Resultado {}." is final; "Erro Resultado {} | Pegando Pela Corretora." is not yet.
    return situacao.startsWith(QStringLiteral("Erro Resultado")) && !situacao.contains(QLatin1Char('|'));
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
        if (on_log_line) {
            on_log_line(document.findBlockByNumber(m_printed).text());
        }
    }
}

} // namespace robo::demo
