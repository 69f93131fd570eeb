/*
 * Checks how server addresses are looked up by key in Servidores.ini in the working directory, and
 * how a bad port in such a value is reported. Each lookup case writes its own file into a
 * temporary directory that is made current first. An absent file, section or key and an empty
 * value all give the same answer: no value.
 */
#include "util/ServerSettings.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

TEST(ServerSettings, ReadsHostsAndTreatsMissingAsUnconfigured)
{
    test::TempDir dir;
    test::WorkingDirScope cwd(dir.path());
    // This lookup runs before the file exists, and the ones below must still find it, so an early
    // miss may not be remembered.
    EXPECT_FALSE(server_setting("corretora").has_value());

    test::TempDir::write(dir / "Servidores.ini",
        "[SERVIDORES]\ncorretora = 127.0.0.1:4443\ncalendario = https://localhost:4443/calendario\n"
        "eventos =\n");
    EXPECT_EQ(server_setting("corretora"), "127.0.0.1:4443");
    EXPECT_EQ(server_setting("calendario"), "https://localhost:4443/calendario");
    // The key is present but has nothing after the equals sign, which counts as unconfigured.
    EXPECT_FALSE(server_setting("eventos").has_value());
    EXPECT_FALSE(server_setting("autenticacao").has_value());
}

TEST(ServerSettings, AValueIsReadAsWrittenCommasIncluded)
{
    struct Case
    {
        const char* file;
        std::optional<std::string> listas;
    };
    // Covers line endings, a leading byte order mark, quotes and comments. When a key is repeated
    // in the section the last value wins, so "segunda" beats "primeira". Keys match whole:
    // listas_antigas does not answer for listas.
    const Case cases[] = {
        { "[SERVIDORES]\nlistas = http://10.0.0.5:3000/listas?a=1,2\n", "http://10.0.0.5:3000/listas?a=1,2" },
        { "[SERVIDORES]\r\nlistas=http://h/l,x , y\r\n", "http://h/l,x , y" },
        { "\xEF\xBB\xBF[SERVIDORES]\nlistas = \"http://h/l,x\"\n", "http://h/l,x" },
        { "; comentário\n[OUTRA]\nlistas = http://outra\n[SERVIDORES]\n# listas = http://comentada\nlistas = "
          "http://h\n",
            "http://h" },
        { "[SERVIDORES]\nlistas = http://primeira\nlistas = http://segunda\n", "http://segunda" },
        { "[OUTRA]\nlistas = http://outra\n", std::nullopt },
        { "[SERVIDORES]\nlistas = \"\"\n", std::nullopt },
        { "[SERVIDORES]\nlistas_antigas = http://h\n", std::nullopt },
        // What other INI readers take: a comment after the value, the section in any case.
        { "[SERVIDORES]\nlistas = http://h:443 ; produção\n", "http://h:443" },
        { "[SERVIDORES]\nlistas = http://h\t# antiga\n", "http://h" },
        { "[servidores]\nlistas = http://h\n", "http://h" },
        { "[ Servidores ]\nlistas = http://h\n", "http://h" },
        { "[SERVIDORES]\nlistas = ; nenhuma\n", std::nullopt },
        // Without a blank before it, the mark belongs to the value; in quotes, too.
        { "[SERVIDORES]\nlistas = http://h/l#parte;x\n", "http://h/l#parte;x" },
        { "[SERVIDORES]\nlistas = \"http://h/l ; x\" ; comentário\n", "http://h/l ; x" },
    };
    for (const Case& c : cases) {
        // A fresh directory per case keeps one case's file from answering for the next.
        test::TempDir dir;
        test::WorkingDirScope cwd(dir.path());
        test::TempDir::write(dir / "Servidores.ini", c.file);
        EXPECT_EQ(server_setting("listas"), c.listas) << c.file;
    }
}

TEST(ServerSettings, APortThatIsNoNumberIsRefusedNamingTheKey)
{
    struct Case
    {
        const char* value;
        const char* refusal; // empty: accepted
    };
    // A value without a port is accepted, and so is a bare "::1", whose colons belong to the
    // address; with brackets, the port follows the closing one. 65535 is the highest port taken
    // and 65536 is refused. The refusal quotes just the port text, without the path after it, and
    // quotes an empty port as ''.
    const Case cases[] = {
        { "corretora.example", "" },
        { "127.0.0.1:4443", "" },
        { "https://h.example:443/listas?a=1", "" },
        { "https://conta@h.example/listas", "" },
        { "[::1]:65535", "" },
        { "::1", "" },
        { "127.0.0.1:443x", "Servidores.ini, chave corretora: porta inválida '443x'; use um número de 1 a 65535." },
        { "127.0.0.1:", "Servidores.ini, chave corretora: porta inválida ''; use um número de 1 a 65535." },
        { "h.example:65536", "Servidores.ini, chave corretora: porta inválida '65536'; use um número de 1 a 65535." },
        { "https://h.example:porta/x",
            "Servidores.ini, chave corretora: porta inválida 'porta'; use um número de 1 a 65535." },
        { "[::1]:-1", "Servidores.ini, chave corretora: porta inválida '-1'; use um número de 1 a 65535." },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(port_refusal("corretora", c.value), c.refusal) << c.value;
    }
}

} // namespace
} // namespace robo
