// Conversions between profile JSON values and record fields, for the profile classes.
//
// Reading never throws: any value of the wrong type reads as 0. Numbers are converted the way the
// files have always been read (integers as they are, reals truncated toward zero, booleans 0/1) and
// then cut to the field's width. Writing first turns a value of the wrong shape into an empty
// object or array, so that a damaged section can always be written to.
#pragma once

#include <json/json.h>

#include <cstdint>

namespace skarvel::profile_json {

int64_t IntegerOf(const Json::Value& v);
inline uint8_t Byte(const Json::Value& v) {
  return static_cast<uint8_t>(IntegerOf(v));
}
inline uint16_t Word(const Json::Value& v) {
  return static_cast<uint16_t>(IntegerOf(v));
}
inline int32_t Int32(const Json::Value& v) {
  return static_cast<int32_t>(IntegerOf(v));
}
// Boolean conversion: 1 for true and for any non-zero number, else 0.
uint8_t Flag(const Json::Value& v);

// `v` itself, made an empty object or array first when it is not one.
Json::Value& MakeObject(Json::Value& v);
Json::Value& MakeArray(Json::Value& v);
// A member of an object (made an object first) as an object or array.
Json::Value& ObjectMember(Json::Value& object, const char* key);
Json::Value& ArrayMember(Json::Value& object, const char* key);
// An element of an array (made an array first, grown with nulls as needed) as object or array.
Json::Value& ObjectElement(Json::Value& array, Json::ArrayIndex index);
Json::Value& ArrayElement(Json::Value& array, Json::ArrayIndex index);

// The changes this program made from `base` to `mine`, applied to `theirs` (what the file holds
// now, perhaps changed by another program since `base` was read). Objects merge member by member
// and arrays of one length element by element, so that two programs changing different fields
// both keep their change; where both changed the same value, `mine` wins.
Json::Value MergeChanges(const Json::Value& base, const Json::Value& mine,
                         const Json::Value& theirs);

}  // namespace skarvel::profile_json
