// The test program's one PostgreSQL server: started when a test first asks for it, and stopped
// after the program's last test, whatever the tests' outcome. A test of the SQLite store alone
// never starts it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "course/postgres_server.h"

namespace labdesk::testing {

inline std::unique_ptr<PostgresServer>& sharedPostgresSlot() {
  static std::unique_ptr<PostgresServer> server;
  return server;
}

class SharedPostgresEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { sharedPostgresSlot().reset(); }
};

inline ::testing::Environment* const kSharedPostgresEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedPostgresEnvironment);

inline PostgresServer& sharedPostgres() {
  std::unique_ptr<PostgresServer>& server = sharedPostgresSlot();
  if (!server) server = std::make_unique<PostgresServer>();
  return *server;
}

// A new empty database on it, whose name no other test has taken.
inline std::string newPostgresDatabase(const std::string& name) {
  static int made = 0;
  return sharedPostgres().createDatabase(name + "_" + std::to_string(++made));
}

enum class Store { sqlite, postgres };

inline std::string storeName(const ::testing::TestParamInfo<Store>& store) {
  return store.param == Store::sqlite ? "SQLite" : "PostgreSQL";
}

}  // namespace labdesk::testing
