#pragma once

// A small schema check: an object has exactly the named members, each of
// the named JSON type. Failures name the member.

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QJsonValue>
#include <initializer_list>
#include <utility>

namespace tarvik::testing {

using MemberTypes = std::initializer_list<std::pair<const char*, QJsonValue::Type>>;

inline void ExpectMembers(const QJsonObject& object, MemberTypes members) {
    EXPECT_EQ(static_cast<std::size_t>(object.size()), members.size())
        << "members: " << object.keys().join(u',').toStdString();
    for (const auto& [name, type] : members) {
        const QJsonValue value = object.value(QString::fromLatin1(name));
        EXPECT_EQ(value.type(), type) << "member " << name;
    }
}

inline void ExpectBounds(const QJsonValue& value) {
    ASSERT_TRUE(value.isObject());
    ExpectMembers(value.toObject(), {{"minX", QJsonValue::Double},
                                     {"minY", QJsonValue::Double},
                                     {"maxX", QJsonValue::Double},
                                     {"maxY", QJsonValue::Double}});
}

}  // namespace tarvik::testing
