/*
 * Builds order records and turns them into JSON for the order log. The error factories start from
 * open, so their records differ from a fresh one only in result and, when a cause is given,
 * possibly expiry_mismatch.
 */
#include "brokercon/OperationRecord.h"

#include "brokercon/LogValue.h"

namespace robo {

namespace {

FacadeJson optionalNumber(const std::optional<Number>& value)
{
    return value ? to_json(*value) : FacadeJson(nullptr);
}

} // namespace

OperationRecord OperationRecord::open(std::string tipo, Shape shape)
{
    OperationRecord record;
    record.shape = shape;
    record.tipo = std::move(tipo);
    return record;
}

OperationRecord OperationRecord::error(std::string tipo, Shape shape)
{
    OperationRecord record = open(std::move(tipo), shape);
    record.result = "erro";
    return record;
}

OperationRecord OperationRecord::error(std::string tipo, Shape shape, const std::exception& cause)
{
    OperationRecord record = error(std::move(tipo), shape);
    // The pointer cast gives null for an unrelated exception instead of throwing, so the flag just
    // stays false.
    record.expiry_mismatch = dynamic_cast<const ExpiryMismatchError*>(&cause) != nullptr;
    return record;
}

FacadeJson OperationRecord::to_json() const
{
    FacadeJson out = FacadeJson::object();
    out["check"] = check;
    out["id_number"] = id_number;
    out["tipo"] = tipo;
    out["result"] = result;
    // exp_time has two possible places because the keys print in a fixed order per shape; Margin
    // matches neither test and gets no such key.
    if (shape == Shape::BinaryError) {
        out["exp_time"] = optionalNumber(exp_time);
    }
    out["profit"] = robo::to_json(profit);
    out["taxa"] = optionalNumber(taxa);
    if (shape == Shape::Option) {
        out["exp_time"] = optionalNumber(exp_time);
    }
    return out;
}

} // namespace robo
