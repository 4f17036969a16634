#pragma once
// A fresh, empty folder under the system's temporary folder, named after the process and the
// test, removed with its contents when the object goes. Every test makes its folders with it.

#include <atomic>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Environment.h"

namespace molvera::testkit {

class TestFolder {
 public:
  TestFolder() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "molvera-" + std::to_string(ProcessNumber()) + "-" + std::to_string(counter++);
    if (info) name += std::string("-") + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace molvera::testkit
