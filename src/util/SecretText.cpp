/*
 * Both constructors and the destructor share wipe_text, so the caller's string and the held one
 * are overwritten alike.
 */
#include "util/SecretText.h"

namespace robo {

void wipe_text(std::string& text) noexcept
{
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[i] = '\0';
    }
    text.clear();
}

SecretText::SecretText(std::string& source)
    : m_value(source)
{
    wipe_text(source);
}

// Copied, not moved: a moved-from string has no size left for the wipe to cover.
SecretText::SecretText(std::string&& source)
    : m_value(source)
{
    wipe_text(source);
}

SecretText::~SecretText()
{
    wipe_text(m_value);
}

std::string SecretText::redact(std::string text) const
{
    if (m_value.empty()) {
        return text;
    }
    // Resumes after the stars, so a secret of "*" cannot match its own replacement forever.
    for (auto pos = text.find(m_value); pos != std::string::npos; pos = text.find(m_value, pos + 3)) {
        text.replace(pos, m_value.size(), "***");
    }
    return text;
}

} // namespace robo
