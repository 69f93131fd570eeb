/*
 * Checks how the state of a run turns into text in line edits and tables: the number formats,
 * set_item_table for one cell, and RunDisplay::refresh for a whole pass. refresh reads Globais and
 * puts each record in the row given by its number, while a counter in the state remembers the
 * highest row written. That counter decides whether a write resizes the table or updates a lower
 * row in place, so resetting it is what shrinks a table. Records are added under state.lock,
 * because a pass may run at the same time.
 */
#include "gui/RunDisplay.h"

#include "globais/Globais.h"

#include <QLineEdit>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace robo {
namespace {

TEST(WinPercentage, FollowsTheNumberTextOfTheProgram)
{
    struct Case
    {
        int wins, hits;
        const char* shown;
    };
    // hits are the losses. With no trades there is nothing to divide and the text is a bare
    // "100%"; otherwise it is 100 * wins / (wins + hits) to at most two places: 1 and 31 give
    // 3.125, a tie that goes to the even 3.12.
    const Case cases[] = {
        { 0, 0, "100%" },
        { 1, 0, "100.0%" },
        { 1, 31, "3.12%" },
        { 2, 1, "66.67%" },
        { 0, 3, "0.0%" },
        { 1, 1, "50.0%" },
        { 1, 2, "33.33%" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(win_percentage_text(c.wins, c.hits), c.shown) << c.wins << "/" << c.hits;
}

TEST(GanhoText, WholeStaysWholeAndRealsAreRoundedHalfToEven)
{
    EXPECT_EQ(ganho_text(Number(0)), "0");
    EXPECT_EQ(ganho_text(Number(0.0)), "0.0");
    EXPECT_EQ(ganho_text(Number(3.125)), "3.12");
    EXPECT_EQ(ganho_text(Number(-10.0)), "-10.0");
    EXPECT_EQ(ganho_text(Number(8.7 + 0.87)), "9.57");
}

QStringList row_texts(const QTableWidget& table, int row)
{
    QStringList out;
    for (int c = 0; c < table.columnCount(); ++c)
        out << (table.item(row, c) ? table.item(row, c)->text() : QStringLiteral("<none>"));
    return out;
}

TEST(SetItemTable, RowsWrittenOutOfOrderAllGetTheirCells)
{
    QTableWidget table(0, 2);
    std::atomic<int> counter { 0 };
    // Row 3 in an empty table makes four rows and takes the counter to 3; rows 0 to 2 have no
    // items yet.
    set_item_table(table, counter, 3, 0, "d0");
    set_item_table(table, counter, 3, 1, "d1");
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(counter.load(), 3);
    // A lower row reached later exists without items: they are created then.
    set_item_table(table, counter, 1, 0, "b0");
    set_item_table(table, counter, 1, 1, "b1");
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(counter.load(), 3);
    EXPECT_EQ(row_texts(table, 1), (QStringList { "b0", "b1" }));
    EXPECT_EQ(row_texts(table, 2), (QStringList { "<none>", "<none>" }));
    EXPECT_EQ(table.item(1, 0)->textAlignment(), Qt::AlignCenter);

    // Lower rows are updated in place; the highest row gets fresh items.
    QTableWidgetItem* lower = table.item(1, 0);
    set_item_table(table, counter, 1, 0, "b0'");
    EXPECT_EQ(table.item(1, 0), lower);
    EXPECT_EQ(lower->text(), "b0'");
    QTableWidgetItem* top = table.item(3, 0);
    set_item_table(table, counter, 3, 0, "d0'");
    // The table deletes an item it replaces, so top is only compared here and not followed.
    EXPECT_NE(table.item(3, 0), top);
    EXPECT_EQ(table.item(3, 0)->text(), "d0'");
}

TEST(SetItemTable, AResetCounterShrinksTheTableToTheFirstRowWritten)
{
    QTableWidget table(0, 1);
    std::atomic<int> counter { 0 };
    for (int row = 0; row < 5; ++row)
        set_item_table(table, counter, row, 0, QString::number(row));
    counter = 0; // the per-run reset
    // Row 0 is no longer below the counter, so it counts as the highest row and the table is cut
    // to one; rows 1 and 2 then grow it to three.
    set_item_table(table, counter, 0, 0, "a");
    EXPECT_EQ(table.rowCount(), 1);
    set_item_table(table, counter, 1, 0, "b");
    set_item_table(table, counter, 2, 0, "c");
    EXPECT_EQ(table.rowCount(), 3);
}

TEST(SetItemTable, ARowBehindTheCounterOfAnEmptiedTableIsStillWritten)
{
    QTableWidget table(0, 1);
    // The counter claims rows up to 4 while the table has none, so row 2 looks like a lower row to
    // update but has to be created.
    std::atomic<int> counter { 4 };
    set_item_table(table, counter, 2, 0, "x");
    ASSERT_NE(table.item(2, 0), nullptr);
    EXPECT_EQ(table.item(2, 0)->text(), "x");
}

class RunDisplayFixture : public ::testing::Test
{
protected:
    RunDisplayFixture()
    {
        for (QLineEdit** field :
            { &w.saldo, &w.ganho, &w.wins, &w.hits, &w.stop_win, &w.stop_loss, &w.porcentagem_de_wins })
            *field = new QLineEdit(&tab);
        w.entradas = new QTableWidget(0, 7, &tab);
        w.noticias = new QTableWidget(0, 3, &tab);
        display = std::make_unique<RunDisplay>(w);
    }

    void refresh() { display->refresh(state); }

    // key is the slot the record is filed under, datetime the time it shows; the two may differ.
    // Only the filing needs the lock.
    void add_record(const std::string& key, int number, const std::string& datetime, const std::string& par)
    {
        auto record = std::make_shared<SignalRecord>();
        record->number = number;
        record->datetime = datetime;
        record->par = par;
        record->direcao = "CALL";
        record->timeframe = 5;
        std::lock_guard lock(state.lock);
        state.sinais[key].push_back(record);
    }

    // Members are destroyed in reverse order, so display is gone before tab deletes the widgets
    // that w points at.
    QWidget tab;
    RunDisplayWidgets w;
    Globais state;
    std::unique_ptr<RunDisplay> display;
};

TEST_F(RunDisplayFixture, AFreshStateShowsZerosAndAFullPercentage)
{
    refresh();
    EXPECT_EQ(w.saldo->text(), "0");
    EXPECT_EQ(w.ganho->text(), "0");
    EXPECT_EQ(w.wins->text(), "0");
    EXPECT_EQ(w.stop_loss->text(), "0");
    EXPECT_EQ(w.porcentagem_de_wins->text(), "100%");
    EXPECT_EQ(w.entradas->rowCount(), 0);
}

TEST_F(RunDisplayFixture, CountersAndRowsComeFromTheRobotState)
{
    state.saldo_atual.store(Number(1234.5));
    state.ganho.store(Number(17.405));
    state.wins = 2;
    state.hits = 1;
    state.stop_win_valor.store(Number(20.0));
    state.stop_loss_valor.store(Number(-10.0));
    // An MT4 record joining an earlier slot comes before a lower number.
    add_record("10:05:00 05/10/2020", 4, "10:05:40 05/10/2020", "EURUSD");
    add_record("10:06:00 05/10/2020", 1, "10:06:00 05/10/2020", "<b>GBPUSD</b>");
    state.noticias.publish(NewsSnapshot { { Noticia("10:30", "usd", "Payrolls <i>&amp;</i>") }, std::nullopt });

    refresh();
    EXPECT_EQ(w.saldo->text(), "1234.5");
    // 17.405 has no exact binary form, so this is not the tie it seems; to the even digit it would
    // be 17.40.
    EXPECT_EQ(w.ganho->text(), "17.41");
    EXPECT_EQ(w.stop_loss->text(), "-10.0");
    EXPECT_EQ(w.porcentagem_de_wins->text(), "66.67%");
    EXPECT_EQ(w.entradas->rowCount(), 5);
    // The row shows the record's own 10:05:40, not its slot's 10:05:00.
    EXPECT_EQ(row_texts(*w.entradas, 4),
        (QStringList { "05/10/20", "10:05:40", "EURUSD", "CALL", "5", "Aguardando Horário...", "0" }));
    EXPECT_EQ(row_texts(*w.entradas, 1).at(2), "<b>GBPUSD</b>");
    EXPECT_EQ(row_texts(*w.noticias, 0), (QStringList { "10:30:00", "USD", "Payrolls <i>&amp;</i>" }));
}

TEST_F(RunDisplayFixture, ANewsListThatShrinksKeepsOldRowsUntilTheCounterIsReset)
{
    NewsSnapshot five;
    for (int i = 0; i < 5; ++i)
        five.noticias.emplace_back("10:0" + std::to_string(i), "usd", "n" + std::to_string(i));
    state.noticias.publish(five);
    refresh();
    NewsSnapshot three = five;
    three.noticias.erase(three.noticias.begin() + 3, three.noticias.end());
    state.noticias.publish(three);
    refresh();
    EXPECT_EQ(w.noticias->rowCount(), 5);
    // The news have not changed, yet the pass has to write them again: row 0 cuts the table to one
    // row, rows 1 and 2 bring it to three.
    state.linhas_tabela_de_noticias = 0;
    refresh();
    EXPECT_EQ(w.noticias->rowCount(), 3);
}

TEST_F(RunDisplayFixture, APassChangesOnlyTheCellsAndCountersThatDiffer)
{
    add_record("10:05:00 05/10/2020", 0, "10:05:00 05/10/2020", "EURUSD");
    add_record("10:06:00 05/10/2020", 1, "10:06:00 05/10/2020", "GBPUSD");
    state.wins = 1;
    refresh();
    std::vector<QModelIndex> changed;
    // Connected after the first pass, so that building the rows is not counted.
    QObject::connect(w.entradas->model(), &QAbstractItemModel::dataChanged,
        [&](const QModelIndex& from, const QModelIndex&) { changed.push_back(from); });
    int counterEdits = 0;
    for (QLineEdit* field : { w.saldo, w.ganho, w.wins, w.hits, w.stop_win, w.stop_loss, w.porcentagem_de_wins })
        QObject::connect(field, &QLineEdit::textChanged, [&] { ++counterEdits; });

    refresh();
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(counterEdits, 0);

    {
        std::lock_guard lock(state.lock);
        state.sinais.find("10:05:00 05/10/2020")->front()->situacao = "Win 1° Entrada.";
    }
    // One win and one loss turn 100.0% into 50.0%, so two fields change.
    state.hits = 1;
    refresh();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].row(), 0);
    EXPECT_EQ(changed[0].column(), 5);
    EXPECT_EQ(w.entradas->item(0, 5)->text(), "Win 1° Entrada.");
    EXPECT_EQ(counterEdits, 2); // the losses and the win percentage
}

TEST_F(RunDisplayFixture, ARowChangedBehindTheDisplaysBackIsWrittenAgainOnTheNextPass)
{
    struct Case
    {
        const char* what;
        std::function<void(QTableWidget&)> change;
    };
    const Case cases[] = {
        { "a cell edited", [](QTableWidget& t) { t.item(1, 2)->setText("edited"); } },
        { "a cell replaced", [](QTableWidget& t) { t.setItem(1, 2, new QTableWidgetItem("other")); } },
        { "the contents cleared", [](QTableWidget& t) { t.clearContents(); } },
        { "the rows removed", [](QTableWidget& t) { t.setRowCount(0); } },
        { "a row inserted above", [](QTableWidget& t) { t.insertRow(0); } },
    };
    add_record("10:05:00 05/10/2020", 0, "10:05:00 05/10/2020", "EURUSD");
    add_record("10:06:00 05/10/2020", 1, "10:06:00 05/10/2020", "GBPUSD");
    add_record("10:07:00 05/10/2020", 2, "10:07:00 05/10/2020", "USDJPY");
    refresh();
    const QStringList shown = row_texts(*w.entradas, 1);
    // The cases run one after another on the same table, so each pass has to restore what the next
    // case starts from.
    for (const Case& c : cases) {
        c.change(*w.entradas);
        refresh();
        EXPECT_EQ(row_texts(*w.entradas, 1), shown) << c.what;
        if (w.entradas->rowCount() > 3)
            w.entradas->removeRow(3); // what an inserted row pushed down
    }
}

TEST_F(RunDisplayFixture, APassWhileAnotherThreadFilesRecordsNeverSeesHalfABuiltSchedule)
{
    std::atomic<bool> done { false };
    std::thread writer([&] {
        // i / 10 puts ten records in each minute from 10:10 to 10:49, so slots also grow while a
        // pass may be walking them.
        for (int i = 0; i < 400; ++i)
            add_record("10:" + std::to_string(10 + i / 10) + ":00 05/10/2020", i, "10:10:00 05/10/2020", "EURUSD");
        done = true;
    });
    while (!done)
        refresh();
    writer.join();
    // Catches what was filed after the last pass in the loop had read the state.
    refresh();
    EXPECT_EQ(w.entradas->rowCount(), 400);
}

} // namespace
} // namespace robo
