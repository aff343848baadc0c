// SPDX-License-Identifier: GPL-3.0-or-later
// The window's kept user name and password: read back as saved, whatever
// they hold; on POSIX a file of mode 600 that movra-cli's
// --mqtt-credentials reads; on Windows a file that never holds the
// password in the clear; a save that cannot be kept leaves the last one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "password_store.h"

namespace movra::publish {
namespace {

class PasswordStore : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder = std::filesystem::temp_directory_path() / ("movra-password-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    path = (folder / "mqtt-credentials").string();
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string content() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder;
  std::string path;
};

TEST_F(PasswordStore, ReadsBackAsSavedAndNeverInTheClearForOthers) {
  const Credentials cases[] = {
      {"gauge7", "right horse"},
      {"gauge7", " spaces at both ends "},
      {"line4=gauge7", "a=b#c"},
      {"量仪7", "密码 with 中文"},
      {"gauge7", ""},
  };
  for (const Credentials& c : cases) {
    SCOPED_TRACE(c.user + " / " + c.password);
    std::string error;
    ASSERT_TRUE(SavePassword(path, c, &error)) << error;
    Credentials read;
    ASSERT_TRUE(LoadPassword(path, &read, &error)) << error;
    EXPECT_EQ(read.user, c.user);
    EXPECT_EQ(read.password, c.password);
#ifdef _WIN32
    if (!c.password.empty()) {
      EXPECT_EQ(content().find(c.password), std::string::npos) << "DPAPI's blob alone";
    }
#else
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Credentials cli;
    ASSERT_TRUE(LoadCredentialsFile(path, &cli, &error)) << "movra-cli reads it: " << error;
    EXPECT_EQ(cli.password, c.password);
#endif
  }
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST_F(PasswordStore, ALineEndCannotBeKeptAndTheLastSaveStays) {
  std::string error;
  ASSERT_TRUE(SavePassword(path, {"gauge7", "first"}, &error)) << error;
  EXPECT_FALSE(SavePassword(path, {"gauge7", "two\nlines"}, &error));
  EXPECT_EQ(error, "a user name or password with a line end cannot be kept");
  EXPECT_FALSE(SavePassword(path, {"gau\rge7", "second"}, &error));
  Credentials read;
  ASSERT_TRUE(LoadPassword(path, &read, &error)) << error;
  EXPECT_EQ(read.password, "first");
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

}  // namespace
}  // namespace movra::publish
