#include "profiles/ProfileJson.h"

#include <cmath>

#include "profiles/JsonFileStore.h"

namespace skarvel::profile_json {

int64_t IntegerOf(const Json::Value& v) {
  if (v.isDouble()) {
    const double d = v.asDouble();
    // Out of range or not a number: there is no sensible integer, and casting would be undefined.
    if (!std::isfinite(d) || d <= -9.2e18 || d >= 9.2e18) return 0;
    return static_cast<int64_t>(std::trunc(d));
  }
  return json::AsInt64(v, 0);
}

uint8_t Flag(const Json::Value& v) {
  return json::AsBool(v, false) ? 1 : 0;
}

Json::Value& MakeObject(Json::Value& v) {
  if (!v.isObject()) v = Json::Value(Json::objectValue);
  return v;
}

Json::Value& MakeArray(Json::Value& v) {
  if (!v.isArray()) v = Json::Value(Json::arrayValue);
  return v;
}

Json::Value& ObjectMember(Json::Value& object, const char* key) {
  return MakeObject(MakeObject(object)[key]);
}

Json::Value& ArrayMember(Json::Value& object, const char* key) {
  return MakeArray(MakeObject(object)[key]);
}

Json::Value& ObjectElement(Json::Value& array, Json::ArrayIndex index) {
  return MakeObject(MakeArray(array)[index]);
}

Json::Value& ArrayElement(Json::Value& array, Json::ArrayIndex index) {
  return MakeArray(MakeArray(array)[index]);
}

}  // namespace skarvel::profile_json
