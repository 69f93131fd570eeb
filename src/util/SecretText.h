#pragma once

#include <string>

namespace robo {

// Holds a password for as long as its owner lives and overwrites it when the
// owner goes, so a replaced session leaves no readable copy behind. Copies
// are refused so the text exists once.
class SecretText
{
public:
    // Takes the text and overwrites the caller's copy.
    explicit SecretText(std::string& source);
    explicit SecretText(std::string&& source);
    ~SecretText();
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    const std::string& reveal() const { return m_value; }

    // `text` with every occurrence of the secret replaced by "***", for
    // error texts that are about to be written to a file.
    std::string redact(std::string text) const;

private:
    std::string m_value;
};

// Overwrites the characters of `text` in a way the optimiser keeps, then empties it.
void wipe_text(std::string& text) noexcept;

} // namespace robo
