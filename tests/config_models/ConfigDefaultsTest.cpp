/*
 * Pins the two sets of configuration defaults against each other: the text written as a new file,
 * and the record held in memory. The text is compared with a stored copy and by its parsed shape.
 * The last test then walks both records side by side, so that a change to one default without the
 * other fails here.
 */
#include "config_models/ConfigDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

TEST(ConfigDefaultText, IsByteExact)
{
    const std::string golden = test::TempDir::read(ROBO_CONFIG_TEST_DATA "/config_default.ini");
    // Stops the test here when the stored copy is missing or altered, before the texts are
    // compared.
    ASSERT_EQ(golden.size(), 1287U);
    EXPECT_EQ(config_default, golden);
}

TEST(ConfigDefaultText, LoadsToElevenSectionsAnd59Options)
{
    const ConfigRecord& record = default_text_record();
    std::vector<std::string> sections;
    std::size_t options = 0;
    for (const auto& [name, section] : record) {
        sections.push_back(name);
        options += section.size();
    }
    EXPECT_EQ(sections,
        (std::vector<std::string> { "login", "gerenciamento", "mt4", "noticia", "tendencia", "preop", "resultado",
            "gale", "sorosgale", "soros", "manual" }));
    EXPECT_EQ(options, 59U);
}

// Everything but the three documented differences is equal, kind included.
TEST(ConfigDefaultRecord, DiffersFromTheDefaultTextOnlyWhereIntended)
{
    const ConfigRecord memory = default_config_record();
    const ConfigRecord& text = default_text_record();

    std::vector<std::string> sections;
    for (const auto& [name, section] : memory) {
        sections.push_back(name);
    }
    // The order counts too: login stands first in the text but last in memory.
    EXPECT_EQ(sections,
        (std::vector<std::string> { "gerenciamento", "noticia", "tendencia", "preop", "resultado", "gale", "sorosgale",
            "soros", "manual", "login" }));
    EXPECT_FALSE(memory.contains("mt4"));
    EXPECT_FALSE(memory.find("sorosgale")->contains("sorosgale2"));
    EXPECT_EQ(memory.find("resultado")->find("tipo")->str(), "Corretora");
    EXPECT_EQ(memory.find("resultado")->find("delay")->str(), "5");
    EXPECT_EQ(text.find("resultado")->find("tipo")->str(), "taxa");
    EXPECT_EQ(text.find("resultado")->find("delay")->str(), "2");

    for (const auto& [sectionName, section] : text) {
        if (sectionName == "mt4") {
            continue;
        }
        const ConfigSection* inMemory = memory.find(sectionName);
        ASSERT_NE(inMemory, nullptr) << sectionName;
        std::vector<std::string> textOrder;
        std::vector<std::string> memoryOrder;
        for (const auto& [name, value] : section) {
            if (name == "sorosgale2") {
                continue;
            }
            textOrder.push_back(name);
            // The values of this section differ and were checked above, so only its option names
            // and order are compared.
            if (sectionName == "resultado") {
                continue;
            }
            const ConfigValue* other = inMemory->find(name);
            ASSERT_NE(other, nullptr) << sectionName << "." << name;
            EXPECT_EQ(other->str(), value.str()) << sectionName << "." << name;
            // Equal text is not enough: a number kept as text would print the same.
            EXPECT_EQ(other->is_text(), value.is_text()) << sectionName << "." << name;
        }
        for (const auto& [name, value] : *inMemory) {
            memoryOrder.push_back(name);
        }
        // Also catches an option that only the memory record has, which the loop over the text
        // cannot see.
        EXPECT_EQ(memoryOrder, textOrder) << sectionName;
    }
}

} // namespace
} // namespace robo
