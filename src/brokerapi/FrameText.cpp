/*
 * Builds one outgoing frame as an ordered object, so the keys are written in the order assigned
 * here.
 */
#include "brokerapi/FrameText.h"

namespace robo::brokerapi {

std::string broker_frame_text(const std::string& name, const Json& msg, const Json& request_id)
{
    Json frame = Json::object();
    frame["name"] = name;
    frame["msg"] = msg;
    frame["request_id"] = request_id;
    return py_json_dumps(frame);
}

} // namespace robo::brokerapi
