/*
 * Implements the number conversions, the reshaping helpers and the three-way merge for profile
 * JSON values. The reshaping helpers return references into the value they were given, so callers
 * chain them to reach a nested member and write to it in place.
 */
#include "profiles/ProfileJson.h"

#include <cmath>

#include "profiles/JsonFileStore.h"

namespace skarvel::profile_json {

int64_t IntegerOf(const Json::Value& v) {
  if (v.isDouble()) {
    const double d = v.asDouble();
    // Out of range or not a number: there is no sensible integer, and casting would be undefined.
    if (!std::isfinite(d) || d <= -9.2e18 || d >= 9.2e18) return 0;
    // Truncation is toward zero: -3.7 gives -3, and 2.9 gives 2.
    return static_cast<int64_t>(std::trunc(d));
  }
  return json::AsInt64(v, 0);
}

uint8_t Flag(const Json::Value& v) {
  return json::AsBool(v, false) ? 1 : 0;
}

Json::Value& MakeObject(Json::Value& v) {
  // Replacing discards whatever the value held, such as a number stored where an object belongs.
  if (!v.isObject()) v = Json::Value(Json::objectValue);
  return v;
}

Json::Value& MakeArray(Json::Value& v) {
  if (!v.isArray()) v = Json::Value(Json::arrayValue);
  return v;
}

Json::Value& ObjectMember(Json::Value& object, const char* key) {
  // operator[] adds a missing key as null, which MakeObject then turns into an empty object.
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

Json::Value MergeChanges(const Json::Value& base, const Json::Value& mine,
                         const Json::Value& theirs) {
  // Example: base {a:1,b:1}, mine {a:2,b:1}, theirs {a:1,b:3}. Neither shortcut applies, so the
  // members merge. For a, the call is (1,2,1); theirs equals base, so the result is 2. For b, the
  // call is (1,1,3); mine equals base, so the result is 3. The merged value is {a:2,b:3}.
  if (mine == base) return theirs;
  if (theirs == base || theirs == mine) return mine;
  if (base.isObject() && mine.isObject() && theirs.isObject()) {
    // Starting from theirs keeps members that only the other program added.
    Json::Value merged = theirs;
    for (const std::string& name : mine.getMemberNames()) {
      const Json::Value* before = base.find(name.data(), name.data() + name.size());
      const Json::Value* now = theirs.find(name.data(), name.data() + name.size());
      merged[name] = MergeChanges(before ? *before : Json::Value(), mine[name],
                                  now ? *now : Json::Value());
    }
    // A member this program removed goes unless the other program changed it meanwhile.
    for (const std::string& name : base.getMemberNames()) {
      if (!mine.isMember(name) && theirs.isMember(name) && theirs[name] == base[name]) {
        merged.removeMember(name);
      }
    }
    return merged;
  }
  if (base.isArray() && mine.isArray() && theirs.isArray() && base.size() == mine.size() &&
      base.size() == theirs.size()) {
    Json::Value merged(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < mine.size(); ++i) {
      merged[i] = MergeChanges(base[i], mine[i], theirs[i]);
    }
    return merged;
  }
  // Arrays of different lengths, and any other conflict, keep mine whole.
  return mine;
}

}  // namespace skarvel::profile_json
