#pragma once
// In-memory documents and service set-up for the game-definition tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/colors.h"
#include "core/services.h"
#include "core/xml.h"

namespace definitions_fixtures {

// Runs read(reader, target) over the text as a document.
template <class Target, class Read>
void ReadText(std::string_view text, Target& target, Read&& read) {
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(text);
  ASSERT_TRUE(reader);
  read(*reader, target);
}

// A colour as the tests print it: r,g,b,a.
inline std::string Show(const sg::Color& c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
         std::to_string(c.a);
}

// Every service slot is empty before and after each test.
class ServicesTest : public ::testing::Test {};

}  // namespace definitions_fixtures
