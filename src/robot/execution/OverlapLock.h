#pragma once

namespace robo::execution {

// The overlap lock of the MT4 layout (globais().trava_seguranca with its
// holder trava_seguranca_name): while an entry of a sequential model (soros,
// sorosgale, sorosgale2, a shared manual tree) runs, every other signal is
// cancelled as "Sobreposto.". Each operation is one step under the robot
// state's lock; cancellations, messages and waits happen outside it.
enum class LockTake {
    Proceed,
    SilentEnd, // soros or sorosgale above its level: the worker ends quietly
    Overlapped, // another signal holds the lock
};

// Head of every step: sets the flag for a sequential model, records the
// holder when there is none, and tells whether another holder keeps it.
// `sorosgale_step` is the record's SorosGale.
LockTake take_and_test(int number, int sorosgale_step);
// Entry-wait test: the flag is set and the holder is another signal.
bool held_by_other(int number);
// Pre-check test: the flag is set, whoever holds it.
bool flag_set();
// After the amount of a sequential model; soros also takes the holder.
void set_after_amount(int number, bool take_holder);
// Frees the lock when `number` is its holder; otherwise leaves it alone.
void release_if_holder(int number);

// Releases the lock on every way out of a worker whose signal holds it.
class LockHolderGuard
{
public:
    explicit LockHolderGuard(int number)
        : m_number(number)
    {
    }
    ~LockHolderGuard() { release_if_holder(m_number); }
    LockHolderGuard(const LockHolderGuard&) = delete;
    LockHolderGuard& operator=(const LockHolderGuard&) = delete;

private:
    int m_number;
};

} // namespace robo::execution
