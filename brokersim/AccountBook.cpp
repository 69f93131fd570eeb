/*
 * Keeps the simulated broker's accounts in memory, with their balances, salted password digests
 * and the tokens of the login steps. A two-step login runs in a fixed order: issue_login_token,
 * then send_sms, then verify, whose verified token accepts_verified_token matches against the
 * email. Sessions and tokens map to an email rather than to an account, so a session lookup reads
 * the account's present state. One mutex guards the maps, and lookups hand out copies, so callers
 * never hold a reference into them.
 */
#include "brokersim/AccountBook.h"

#include "brokersim/RandomToken.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace robo::sim {

namespace {

constexpr std::size_t kTokenBytes = 16;
constexpr double kRealStartAmount = 1000.0;

std::string digest_of(const std::string& salt, const std::string& password)
{
    // Sized for the largest digest OpenSSL can produce; SHA-256 fills 32 bytes and reports that in
    // size.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const std::string input = salt + password;
    if (EVP_Digest(input.data(), input.size(), out, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("digest failed");
    // The explicit length matters: the digest is raw bytes and may contain zeros, which would cut
    // a C string short.
    return std::string(reinterpret_cast<const char*>(out), size);
}

} // namespace

// The pointer refers into the balances vector, so adding or removing a balance invalidates it.
// Null means that no balance has this id.
const SimBalance* SimAccount::balance(std::int64_t id) const
{
    const auto it = std::find_if(balances.begin(), balances.end(), [&](const SimBalance& b) { return b.id == id; });
    return it == balances.end() ? nullptr : &*it;
}

nlohmann::json SimAccount::profile() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& b : balances)
        list.push_back({ { "id", b.id }, { "type", b.type }, { "amount", b.amount }, { "currency", b.currency } });
    // When the selected id matches no balance, the profile still carries each field: amount 0.0,
    // the practice type and USD.
    const SimBalance* current = balance(current_balance_id);
    nlohmann::json profile = {
        { "user_id", user_id },
        { "balance", current != nullptr ? current->amount : 0.0 },
        { "balance_id", current_balance_id },
        { "balance_type", current != nullptr ? current->type : kPracticeBalance },
        { "currency", current != nullptr ? current->currency : std::string("USD") },
        { "balances", list },
    };
    return profile;
}

void AccountBook::add(const std::string& email, const std::string& password, bool two_factor, bool practice_balance)
{
    std::lock_guard lock(m_mutex);
    SimAccount account;
    account.email = email;
    account.two_factor = two_factor;
    account.user_id = m_nextUserId++;
    // Ids derived from the user id keep them unique across accounts and readable in tests.
    account.balances.push_back({ account.user_id * 10 + kRealBalance, kRealBalance, kRealStartAmount, "USD" });
    if (practice_balance)
        account.balances.push_back(
            { account.user_id * 10 + kPracticeBalance, kPracticeBalance, kPracticeStartAmount, "USD" });
    // The practice balance is pushed last, so it starts out selected when there is one; otherwise
    // the real balance does.
    account.current_balance_id = account.balances.back().id;
    // Adding an email again replaces its account under a new user id, along with its salt and
    // digest. Open sessions for that email then resolve to the new account.
    m_accounts[email] = std::move(account);
    const std::string salt = random_hex(kTokenBytes);
    m_secrets[email] = Secret { salt, digest_of(salt, password) };
}

// Takes no lock itself: the caller must already hold m_mutex and use the pointer only while
// holding it.
SimAccount* AccountBook::find_locked(const std::string& email)
{
    const auto it = m_accounts.find(email);
    return it == m_accounts.end() ? nullptr : &it->second;
}

std::optional<SimAccount> AccountBook::find(const std::string& email) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_accounts.find(email);
    if (it == m_accounts.end())
        return std::nullopt;
    return it->second;
}

bool AccountBook::check_password(const std::string& email, const std::string& password) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_secrets.find(email);
    if (it == m_secrets.end())
        return false;
    const std::string digest = digest_of(it->second.salt, password);
    // CRYPTO_memcmp takes a single length, so the sizes are compared first. Its running time does
    // not depend on where the digests differ.
    return digest.size() == it->second.digest.size()
        && CRYPTO_memcmp(digest.data(), it->second.digest.data(), digest.size()) == 0;
}

std::string AccountBook::open_session(const std::string& email)
{
    // The token is drawn before the lock is taken, which keeps random generation out of the
    // critical section.
    std::string ssid = random_hex(kTokenBytes);
    std::lock_guard lock(m_mutex);
    m_sessions[ssid] = email;
    return ssid;
}

void AccountBook::close_session(const std::string& ssid)
{
    std::lock_guard lock(m_mutex);
    m_sessions.erase(ssid);
}

std::optional<SimAccount> AccountBook::by_session(const std::string& ssid) const
{
    std::lock_guard lock(m_mutex);
    const auto session = m_sessions.find(ssid);
    if (session == m_sessions.end())
        return std::nullopt;
    const auto it = m_accounts.find(session->second);
    if (it == m_accounts.end())
        return std::nullopt;
    return it->second;
}

std::string AccountBook::issue_login_token(const std::string& email)
{
    std::string token = random_hex(kTokenBytes);
    std::lock_guard lock(m_mutex);
    m_loginTokens[token] = email;
    return token;
}

// Exchanges a login token for an SMS challenge. The login token works once; an unknown one yields
// nullopt, and the values already drawn are dropped.
std::optional<std::string> AccountBook::send_sms(const std::string& loginToken)
{
    std::string smsToken = random_hex(kTokenBytes);
    std::string code = random_digits(6);
    std::lock_guard lock(m_mutex);
    const auto it = m_loginTokens.find(loginToken);
    if (it == m_loginTokens.end())
        return std::nullopt;
    // Copied before the erase, which destroys the string the iterator refers to.
    const std::string email = it->second;
    m_loginTokens.erase(it);
    m_smsTokens[smsToken] = SmsChallenge { email, code };
    // Holds just the newest code for each email, while earlier challenges keep their own codes in
    // m_smsTokens.
    m_lastSmsCode[email] = code;
    return smsToken;
}

VerifyOutcome AccountBook::verify(const std::string& code, const std::string& smsToken)
{
    std::string verified = random_hex(kTokenBytes);
    std::lock_guard lock(m_mutex);
    const auto it = m_smsTokens.find(smsToken);
    if (it == m_smsTokens.end())
        return { std::nullopt, "invalid_token", "The token is invalid or has expired." };
    // A wrong code leaves the challenge in place, so the same SMS token can be tried again.
    if (it->second.code != code)
        return { std::nullopt, "invalid_code", "The code you entered is incorrect." };
    // Must come before the erase, because the email is read through the iterator.
    m_verifiedTokens[verified] = it->second.email;
    m_smsTokens.erase(it);
    return { verified, "success", "" };
}

bool AccountBook::accepts_verified_token(const std::string& email, const std::string& token) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_verifiedTokens.find(token);
    return it != m_verifiedTokens.end() && it->second == email;
}

std::optional<std::string> AccountBook::last_sms_code(const std::string& email) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_lastSmsCode.find(email);
    if (it == m_lastSmsCode.end())
        return std::nullopt;
    return it->second;
}

bool AccountBook::select_balance(const std::string& email, std::int64_t balanceId)
{
    std::lock_guard lock(m_mutex);
    SimAccount* account = find_locked(email);
    // Checked before anything is written, so a refused selection leaves the current balance
    // unchanged.
    if (account == nullptr || account->balance(balanceId) == nullptr)
        return false;
    account->current_balance_id = balanceId;
    return true;
}

bool AccountBook::set_balance_amount(const std::string& email, std::int64_t balanceId, double amount)
{
    std::lock_guard lock(m_mutex);
    SimAccount* account = find_locked(email);
    if (account == nullptr)
        return false;
    for (auto& b : account->balances) {
        if (b.id == balanceId) {
            b.amount = amount;
            return true;
        }
    }
    return false;
}

// True means the account exists, even if it has no practice balance to reset. Real balances keep
// their amounts.
bool AccountBook::reset_practice_balance(const std::string& email)
{
    std::lock_guard lock(m_mutex);
    SimAccount* account = find_locked(email);
    if (account == nullptr)
        return false;
    for (auto& b : account->balances) {
        if (b.type == kPracticeBalance)
            b.amount = kPracticeStartAmount;
    }
    return true;
}

} // namespace robo::sim
