/*
 * Checks the INI reader and writer by parsing literal texts, by listing inputs that must be
 * refused, and by writing documents out and comparing the exact bytes. A parse gives either a
 * document or an error text, and the tests look at both sides. One test feeds the writer's output
 * back to the parser, so the two must agree on how a value spanning several lines is marked.
 */
#include "config_models/IniDocument.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

// Returns a reference into r or to the static marker, so r must outlive the result. The marker
// keeps an absent option apart from one whose value is empty.
const std::string& valueOf(const IniParseResult& r, const char* section, const char* option)
{
    static const std::string missing = "<missing>";
    if (!r.document) {
        return missing;
    }
    const auto* s = r.document->find(section);
    const auto* v = s ? s->find(option) : nullptr;
    return v ? *v : missing;
}

TEST(IniParse, ReadsTheDialect)
{
    const auto r = parse_ini("# leading comment\r\n"
                             "[Main]\r\n"
                             "  Name  =  value with  blanks  \r\n"
                             "colon: 1:2\n"
                             "empty =\n"
                             "eq = a=b\r"
                             "multi = first\n"
                             "\tsecond\n"
                             "\n"
                             "    third\n"
                             "    ; a comment inside a value is skipped\n"
                             "next = %(name)s\n"
                             "[main]\n"
                             "NAME = other section\n"
                             "[DEFAULT]\n"
                             "x = 1\n");
    ASSERT_TRUE(r.document) << r.error;
    // Option names are folded to lower case, so Name is found as name; blanks around the value go,
    // those inside it stay.
    EXPECT_EQ(valueOf(r, "Main", "name"), "value with  blanks");
    // Only the first delimiter splits the line, which leaves later colons or equal signs in the
    // value.
    EXPECT_EQ(valueOf(r, "Main", "colon"), "1:2");
    EXPECT_EQ(valueOf(r, "Main", "empty"), "");
    EXPECT_EQ(valueOf(r, "Main", "eq"), "a=b");
    // Indented lines continue the value without their indent. The blank line between them survives
    // as an empty line, while the indented comment leaves no trace.
    EXPECT_EQ(valueOf(r, "Main", "multi"), "first\nsecond\n\nthird");
    EXPECT_EQ(valueOf(r, "Main", "next"), "%(name)s"); // no substitution
    // Section names keep their case, so [Main] and [main] are two sections and the second NAME is
    // no duplicate.
    EXPECT_EQ(valueOf(r, "main", "name"), "other section");
    EXPECT_EQ(valueOf(r, "DEFAULT", "x"), "1");

    std::vector<std::string> sections;
    for (const auto& [name, options] : *r.document) {
        sections.push_back(name);
    }
    // Sections come back in the order of the text; sorting by bytes would put DEFAULT first.
    EXPECT_EQ(sections, (std::vector<std::string> { "Main", "main", "DEFAULT" }));
}

TEST(IniParse, RefusesWhatTheDialectDoesNotAllow)
{
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        { "byte-order mark", "\xEF\xBB\xBF[A]\nx = 1\n" },
        { "not UTF-8", "[A]\nx = caf\xE9\n" },
        { "line before the first header", "x = 1\n[A]\n" },
        { "section twice", "[A]\nx = 1\n[A]\ny = 2\n" },
        { "option twice, case folded", "[A]\nx = 1\nX = 2\n" },
        { "garbage line", "[A]\njust words\n" },
        { "empty option name", "[A]\n = 1\n" },
        { "empty header", "[A]\n[]\n" },
        { "binary noise", std::string("[A]\n\x01\x02\x03", 7) },
    };
    for (const auto& c : cases) {
        const auto r = parse_ini(c.text);
        EXPECT_FALSE(r.document) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
}

TEST(IniWrite, LineBreaksInValuesCannotInjectOptionsOrSections)
{
    IniDocument doc;
    doc["LOGIN"]["email"] = "me@x.com\r\n[LOGIN]\r\nmodo = real\n\nsenha: 123\rend";
    doc["LOGIN"]["modo"] = "demo";

    const std::string text = write_ini(doc, "\n");
    // The CRLF, LF and lone CR breaks each become a line feed and a tab. The tab makes the next
    // line a continuation, so the text [LOGIN] inside the e-mail cannot open a section and its
    // "modo = real" cannot replace the demo option.
    EXPECT_EQ(text,
        "[LOGIN]\n"
        "email = me@x.com\n\t[LOGIN]\n\tmodo = real\n\t\n\tsenha: 123\n\tend\n"
        "modo = demo\n"
        "\n");

    const auto back = parse_ini(text);
    ASSERT_TRUE(back.document) << back.error;
    ASSERT_EQ(back.document->size(), 1U);
    EXPECT_EQ(valueOf(back, "LOGIN", "modo"), "demo");
    // The round trip keeps the lines but not the kind of break: all come back as a single line
    // feed.
    EXPECT_EQ(valueOf(back, "LOGIN", "email"), "me@x.com\n[LOGIN]\nmodo = real\n\nsenha: 123\nend");
    EXPECT_EQ(back.document->find("LOGIN")->size(), 2U);
}

TEST(IniWrite, UsesTheGivenLineEnd)
{
    IniDocument doc;
    doc["A"]["x"] = "1";
    doc["B"]["y"] = "";
    // A blank line follows each section, the last included, and an empty value still leaves the
    // space after the equal sign.
    EXPECT_EQ(write_ini(doc, "\r\n"), "[A]\r\nx = 1\r\n\r\n[B]\r\ny = \r\n\r\n");
}

} // namespace
} // namespace robo
