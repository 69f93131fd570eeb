#pragma once

namespace robo {

// Asks the system to write no core dump of this process, and to let no other
// process of the user read its memory: a dump would hold the password and the
// session id in the clear. Called first thing in main. False when the system
// refused either request (the process goes on all the same).
bool forbid_core_dumps() noexcept;

} // namespace robo
