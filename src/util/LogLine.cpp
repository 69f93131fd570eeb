#include "util/LogLine.h"

#include <QChar>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace robo {

namespace {

// Decodes one UTF-8 sequence at `pos`; an invalid byte comes back as itself
// with `valid` false so that it can be shown escaped instead of dropped.
struct CodePoint
{
    char32_t value = 0;
    std::size_t length = 1;
    bool valid = false;
};

CodePoint decode(std::string_view s, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(s[pos]);
    CodePoint cp { lead, 1, lead < 0x80 };
    if (cp.valid) {
        return cp;
    }
    std::size_t extra = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return cp;
    }
    if (pos + extra >= s.size()) {
        return cp;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto byte = static_cast<unsigned char>(s[pos + i]);
        if ((byte & 0xC0) != 0x80) {
            return cp;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return cp;
    }
    return CodePoint { value, extra + 1, true };
}

// Printable in the program's sense: not a control, format, surrogate,
// private-use or unassigned character, and no separator other than the blank.
bool printable(char32_t cp)
{
    if (cp == U' ') {
        return true;
    }
    if (cp < 0x80) {
        return cp >= 0x20 && cp != 0x7F;
    }
    switch (QChar::category(static_cast<uint>(cp))) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

std::string hexEscape(char32_t cp)
{
    char buf[16];
    if (cp <= 0xFF) {
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
    } else if (cp <= 0xFFFF) {
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    } else {
        std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
    }
    return buf;
}

// The escape one character is shown as; empty when it is shown as itself.
std::string escapeOf(const CodePoint& cp, std::string_view text, std::size_t pos, char quote)
{
    if (!cp.valid) {
        return hexEscape(static_cast<unsigned char>(text[pos]));
    }
    if (quote != '\0' && (cp.value == U'\\' || cp.value == static_cast<char32_t>(quote))) {
        return std::string { '\\', static_cast<char>(cp.value) };
    }
    switch (cp.value) {
    case U'\n':
        return "\\n";
    case U'\r':
        return "\\r";
    case U'\t':
        return "\\t";
    default:
        return printable(cp.value) ? std::string() : hexEscape(cp.value);
    }
}

} // namespace

std::string escaped_text(std::string_view text, std::size_t limit, char quote)
{
    std::string out;
    std::size_t shown = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const CodePoint cp = decode(text, pos);
        const std::string escape = escapeOf(cp, text, pos, quote);
        const std::size_t width = escape.empty() ? 1 : escape.size();
        if (shown + width > limit) {
            out += "… (+" + std::to_string(text.size() - pos) + " bytes)";
            return out;
        }
        if (escape.empty()) {
            out.append(text.substr(pos, cp.length));
        } else {
            out += escape;
        }
        shown += width;
        pos += cp.length;
    }
    return out;
}

void restrict_to_owner(int fd, unsigned mode) noexcept
{
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != mode) {
        // A file of another user cannot be changed; it is still written, as before.
        (void)::fchmod(fd, static_cast<mode_t>(mode));
    }
}

bool restrict_folder_to_owner(const std::string& folder) noexcept
{
    // Through the descriptor, so that the folder checked is the folder changed; a
    // link is left as the user made it (a trailing slash would have it followed).
    try {
        std::string path = folder;
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        restrict_to_owner(fd, 0700);
        ::close(fd);
        return true;
    } catch (...) {
        return false;
    }
}

bool append_to_file(const std::string& file, std::string_view bytes) noexcept
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // The mode given to open counts only when it creates the file: one an earlier
    // version left readable to all is made the owner's again before it gets a line.
    restrict_to_owner(fd, 0600);
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            written = false;
        }
    }
    return ::close(fd) == 0 && written;
}

} // namespace robo
