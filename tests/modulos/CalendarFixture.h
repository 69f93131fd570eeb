#pragma once

#include <string>

namespace robo::test {

// A day's calendar page as the reader relies on it: the event table with
// time, currency, importance and event cells, plus the rows it must skip.
inline const std::string kCalendarPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Calendário</title></head><body>
<table id="other"><tr><td class="first left time">07:00</td><td class="flagCur">GBP</td>
  <td class="sentiment"></td><td class="left event">Not in the event table</td></tr></table>
<table id="ecEventsTable">
 <thead><tr><th>Hora</th><th>Moeda</th><th>Imp.</th><th>Evento</th></tr></thead>
 <tbody>
  <tr><td class="first left time"> 08:30 </td><td class="left flagCur noWrap">&nbsp;usd </td>
      <td class="left textNum sentiment noWrap"><i></i></td><td class="left event">  Payroll <b>(Jun)</b>  </td></tr>
  <tr><td class="center time">10:00</td><td class="flagCur"><span class="ceFlags"></span> EUR</td>
      <td class="sentiment"></td><td class="left event">PIB &lt;script&gt;alert(1)&lt;/script&gt;</td></tr>
  <tr><td class="first left time">Dia todo</td><td class="flagCur">JPY</td>
      <td class="sentiment"></td><td class="left event">Feriado</td></tr>
  <tr><td class="first left time">11:00</td><td class="flagCur">CAD</td>
      <td class="left event">Without importance</td></tr>
  <tr><td class="first left time">11:30</td><td class="flagCur">&nbsp; </td>
      <td class="sentiment"></td><td class="left event">Blank currency</td></tr>
  <tr><td class="first left time">12:00</td><td class="flagCur">AUD</td>
      <td class="sentiment"></td><td class="left event extra">Three class names</td></tr>
  <tr><td class="flagCur">NZD</td><td class="sentiment"></td><td class="left event">Without time</td></tr>
  <tr><td colspan="4" class="theDay">Quarta-feira, 10 de junho de 2026</td></tr>
 </tbody>
</table>
<div id="ecEventsTable">a second element with the same id is never read</div>
</body></html>
)";

} // namespace robo::test
