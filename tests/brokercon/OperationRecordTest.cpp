/*
 * Pins the text an order record takes when it is turned to JSON and printed by LogValue in the
 * style of a Python dict, with single quotes, False and None. One test covers fresh records from
 * open and error in their shapes, the other covers records whose fields have been filled in. The
 * comparisons are on whole strings, so the order of the keys and the look of each number count as
 * much as the values.
 */
#include "brokercon/OperationRecord.h"
#include "brokercon/LogValue.h"

#include <gtest/gtest.h>

namespace robo {
namespace {

using Shape = OperationRecord::Shape;

std::string text(const OperationRecord& record)
{
    return LogValue(record.to_json()).str();
}

TEST(OperationRecord, TextFormOfEachShape)
{
    EXPECT_EQ(text(OperationRecord::open("B", Shape::Option)),
        "{'check': False, 'id_number': 0, 'tipo': 'B', 'result': 'open', 'profit': 0, 'taxa': None, "
        "'exp_time': None}");
    EXPECT_EQ(text(OperationRecord::open("F", Shape::Margin)),
        "{'check': False, 'id_number': 0, 'tipo': 'F', 'result': 'open', 'profit': 0, 'taxa': None}");
    // BinaryError holds the same keys as Option but puts exp_time before profit, while Margin
    // leaves exp_time out.
    EXPECT_EQ(text(OperationRecord::error("B", Shape::BinaryError)),
        "{'check': False, 'id_number': 0, 'tipo': 'B', 'result': 'erro', 'exp_time': None, 'profit': 0, "
        "'taxa': None}");
    EXPECT_EQ(text(OperationRecord::error("D", Shape::Option)),
        "{'check': False, 'id_number': 0, 'tipo': 'D', 'result': 'erro', 'profit': 0, 'taxa': None, "
        "'exp_time': None}");
    EXPECT_EQ(text(OperationRecord::error("D", Shape::Margin)),
        "{'check': False, 'id_number': 0, 'tipo': 'D', 'result': 'erro', 'profit': 0, 'taxa': None}");
}

TEST(OperationRecord, FilledValuesKeepTheirNumberKinds)
{
    OperationRecord digital = OperationRecord::open("D", Shape::Option);
    digital.check = true;
    digital.id_number = 123456;
    digital.taxa = Number(1.12345);
    digital.exp_time = Number(1600000200.0); // a whole-second digital expiry still reads as a float
    digital.profit = Number(-10);
    EXPECT_EQ(text(digital),
        "{'check': True, 'id_number': 123456, 'tipo': 'D', 'result': 'open', 'profit': -10, "
        "'taxa': 1.12345, 'exp_time': 1600000200.0}");

    OperationRecord refused = OperationRecord::open("B", Shape::Option);
    // The id takes text as well as a number, and text prints in quotes.
    refused.id_number = "buy late 15 sec";
    // Built from an integer, this expiry prints without a decimal part, unlike the 1600000200.0 of
    // the digital record above.
    refused.exp_time = Number(std::int64_t { 1600000200 });
    refused.profit = Number(2.67);
    EXPECT_EQ(text(refused),
        "{'check': False, 'id_number': 'buy late 15 sec', 'tipo': 'B', 'result': 'open', 'profit': 2.67, "
        "'taxa': None, 'exp_time': 1600000200}");
}

} // namespace
} // namespace robo
