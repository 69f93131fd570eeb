/*
 * Tests how a text becomes one bounded, escaped line and how lines are appended to a file. The
 * escaping functions are checked on their returned strings alone, and append_to_file on disk
 * inside a TempDir, by content and by permission bits.
 */
#include "util/LogLine.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace robo {
namespace {

using test::TempDir;

struct LineCase
{
    const char* name;
    // A std::string and not a C string, because one row contains a NUL byte, at which a C string
    // would end.
    std::string text;
    std::string shown;
};

// What a broker may put in a text, and the one line a log or the window shows of it.
TEST(OneLine, EscapesWhatWouldBreakOrForgeALineAndKeepsTheRest)
{
    // The control-character row passes its length, 9, so that the bytes after the NUL are kept. In
    // the cut rows the bound counts shown characters but the remainder counts input bytes: after
    // 299 x's, the ç of "ção" fills place 300, and ã (two bytes) and o are the 3 left over. A line
    // break there would need two places, so it is left out whole and counted as 1 byte.
    const LineCase cases[] = {
        { "plain text", "Ordem Recusada", "Ordem Recusada" },
        { "accents and signs", "Não Foi Possível | R$ 1,00 ± 📈", "Não Foi Possível | R$ 1,00 ± 📈" },
        { "newline", "duas\nlinhas", "duas\\nlinhas" },
        { "carriage return", "volta\ra linha", "volta\\ra linha" },
        { "tab", "a\tb", "a\\tb" },
        { "control characters", std::string("\x01\x1b[31m\x7f\0z", 9), "\\x01\\x1b[31m\\x7f\\x00z" },
        { "next line, line and paragraph separators",
            "a\xc2\x85"
            "b\xe2\x80\xa8"
            "c\xe2\x80\xa9"
            "d",
            "a\\x85b\\u2028c\\u2029d" },
        { "an invisible character", "pa\xe2\x80\x8bssword", "pa\\u200bssword" },
        { "bytes that are not UTF-8", "caf\xc3 \xff\xfe", "caf\\xc3 \\xff\\xfe" },
        { "an overlong form and a surrogate", "\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80" },
        { "a forged entry", "recusado\n[16:00:00 Dia: 27/12/26] - Logado Com Sucesso.",
            "recusado\\n[16:00:00 Dia: 27/12/26] - Logado Com Sucesso." },
        // A text already shown once shows the same again.
        { "backslashes", "C:\\pasta\\n", "C:\\pasta\\n" },
        { "exactly 300 characters", std::string(300, 'x'), std::string(300, 'x') },
        { "301 characters", std::string(301, 'x'), std::string(300, 'x') + "… (+1 bytes)" },
        { "a megabyte", std::string(std::size_t { 1 } << 20, 'x'), std::string(300, 'x') + "… (+1048276 bytes)" },
        // An escape counts as wide as it is shown; a character is never cut in two.
        { "an escape past the bound", std::string(299, 'x') + "\n", std::string(299, 'x') + "… (+1 bytes)" },
        { "a letter of two bytes at the bound", std::string(299, 'x') + "ção",
            std::string(299, 'x') + "ç… (+3 bytes)" },
        { "a megabyte of line breaks", std::string(std::size_t { 1 } << 20, '\n'),
            [] {
                std::string shown;
                // Each break is shown as two characters, so 150 of them fill the bound of 300, and
                // 1048576 - 150 = 1048426 bytes remain.
                for (int i = 0; i < 150; ++i) {
                    shown += "\\n";
                }
                return shown + "… (+1048426 bytes)";
            }() },
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = one_line(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shown.find_first_of("\n\r"), std::string::npos);
        // Only uncut lines are put through again: 300 characters plus the "(+N bytes)" mark exceed
        // the bound and would be cut a second time.
        if (shown.find("… (+") == std::string::npos) {
            EXPECT_EQ(one_line(shown), shown);
        }
    }
}

TEST(OneLine, TakesTheBoundItIsGivenAndEscapesTheQuoteItIsTold)
{
    EXPECT_EQ(one_line("abcdef", 4), "abcd… (+2 bytes)");
    EXPECT_EQ(one_line("", 4), "");
    // Unlike one_line, escaped_text doubles a backslash, so an escaped quote can be told from a
    // backslash that was in the text.
    EXPECT_EQ(escaped_text("it's a \\ and\n", 300, '\''), "it\\'s a \\\\ and\\n");
    EXPECT_EQ(escaped_text("say \"x\"", 300, '"'), "say \\\"x\\\"");
}

TEST(AppendToFile, AppendsForTheOwnerAloneAndSaysWhenItCannot)
{
    TempDir dir;
    const std::string file = (dir.path() / "erros.txt").string();
    // With no umask, the mode found below is what append_to_file asked for, not what the process
    // mask left of it. The mask is put back before the first ASSERT, which could leave the test
    // early.
    const mode_t before = ::umask(0);
    const bool first = append_to_file(file, "um\n");
    ::umask(before);
    ASSERT_TRUE(first);
    ASSERT_TRUE(append_to_file(file, "dois\n"));
    EXPECT_EQ(TempDir::read(file), "um\ndois\n");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_directory(dir.path() / "pasta");
    // A folder cannot be opened for writing, so the append must return false.
    EXPECT_FALSE(append_to_file((dir.path() / "pasta").string(), "x\n"));
}

// open() applies its mode only to a file it creates: a file made before, with
// whatever mode, is the owner's alone once a line was appended to it.
TEST(AppendToFile, MakesAFileThatWasThereTheOwnersAloneAsItWritesToIt)
{
    TempDir dir;
    const std::string file = (dir.path() / "erros.txt").string();
    // The modes cover extra bits to remove (0644, 0666, 0755) and a missing one to add: 0200 lets
    // the owner write but not read.
    for (const mode_t before : { 0644, 0666, 0755, 0200 }) {
        SCOPED_TRACE(before);
        TempDir::write(file, "antes\n");
        ASSERT_EQ(::chmod(file.c_str(), before), 0);

        ASSERT_TRUE(append_to_file(file, "depois\n"));

        struct stat st = {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so
        // those must be clear too.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(TempDir::read(file), "antes\ndepois\n");
    }
}

} // namespace
} // namespace robo
