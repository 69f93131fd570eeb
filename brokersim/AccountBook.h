#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace robo::sim {

inline constexpr int kRealBalance = 1;
inline constexpr int kPracticeBalance = 4;
inline constexpr double kPracticeStartAmount = 10000.0;

struct SimBalance
{
    std::int64_t id = 0;
    int type = kPracticeBalance;
    double amount = 0.0;
    std::string currency = "USD";
};

struct SimAccount
{
    std::string email;
    bool two_factor = false;
    std::int64_t user_id = 0;
    std::vector<SimBalance> balances; // the real one first, then the practice one (if any)
    std::int64_t current_balance_id = 0;

    const SimBalance* balance(std::int64_t id) const;
    nlohmann::json profile() const; // the "msg" of a "profile" frame
};

// What the second factor's verification step answered.
struct VerifyOutcome
{
    std::optional<std::string> token; // set on success
    std::string code; // "success" or the refusal code
    std::string message;
};

// Accounts, their HTTP sessions and the two-factor tokens. Orders and a price walk can
// grow from here; every member locks, so route and frame handlers share it freely.
class AccountBook
{
public:
    // Without a practice balance the profile lists only the real one (a broker fault to test).
    void add(const std::string& email, const std::string& password, bool two_factor, bool practice_balance = true);
    std::optional<SimAccount> find(const std::string& email) const;
    bool check_password(const std::string& email, const std::string& password) const;

    // Session ids are opaque random texts, valid until logout.
    std::string open_session(const std::string& email);
    void close_session(const std::string& ssid);
    std::optional<SimAccount> by_session(const std::string& ssid) const;

    // Two-factor road: login token -> SMS token (and a code "sent" to the phone) -> verified token.
    std::string issue_login_token(const std::string& email);
    std::optional<std::string> send_sms(const std::string& loginToken);
    VerifyOutcome verify(const std::string& code, const std::string& smsToken);
    bool accepts_verified_token(const std::string& email, const std::string& token) const;
    std::optional<std::string> last_sms_code(const std::string& email) const;

    bool select_balance(const std::string& email, std::int64_t balanceId);
    bool set_balance_amount(const std::string& email, std::int64_t balanceId, double amount);
    bool reset_practice_balance(const std::string& email);

private:
    SimAccount* find_locked(const std::string& email);

    mutable std::mutex m_mutex;
    std::map<std::string, SimAccount> m_accounts;
    // Even a test peer keeps no password in the clear: a salted digest per account.
    struct Secret
    {
        std::string salt;
        std::string digest;
    };
    std::map<std::string, Secret> m_secrets;
    std::map<std::string, std::string> m_sessions; // ssid -> email
    std::map<std::string, std::string> m_loginTokens; // t1 -> email
    struct SmsChallenge
    {
        std::string email;
        std::string code;
    };
    std::map<std::string, SmsChallenge> m_smsTokens; // t2 -> challenge
    std::map<std::string, std::string> m_verifiedTokens; // t3 -> email
    std::map<std::string, std::string> m_lastSmsCode; // email -> code
    std::int64_t m_nextUserId = 1001;
};

} // namespace robo::sim
