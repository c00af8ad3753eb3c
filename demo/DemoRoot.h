#pragma once
// Makes a complete demo root: the INI file naming an embedded store inside
// the root, the crypto module in its folder, the store with the pharmacy
// schema, a data key of version "01", and the generated data.
#include <functional>
#include <stdexcept>
#include <string>

#include "demo/DemoData.h"

namespace jc { class Shell; }
namespace jc::db { class SqliteBackend; }

namespace jc::demo {

struct DemoRootOptions {
  std::string dir;         // the root, standing for "C:\"
  std::string modulePath;  // the built crypto module to copy into the root
  DemoOptions data;
};

// The store folder inside a root, and the INI value that names it (relative
// to the INI file's folder, so the root can be moved).
inline constexpr const char* kDemoStoreFolder = "store";
inline constexpr const char* kDemoIniPath = "sqlite:../store";

// Generates the data into an open store whose pharmacy tables are empty,
// writing the store's files directly in a few large transactions; memory
// stays the same however many customers are made. Throws
// std::runtime_error; what was not committed is rolled back.
DemoSummary FillDemoStore(db::SqliteBackend& store, const DemoOptions& options, crypto::Codec& codec);

// Throws std::runtime_error (or db::DbError) when the root already holds an
// INI file or a store, or when a step fails; nothing of an existing root is
// overwritten. Leaves the current directory as it found it.
DemoSummary MakeDemoRoot(const DemoRootOptions& options, Shell& shell);

// MakeDemoRoot's refusal to overwrite: the INI file or the store is already
// in the folder (path: the one found).
class RootExists : public std::runtime_error {
 public:
  explicit RootExists(std::string found) : std::runtime_error(found + " already exists"), path(std::move(found)) {}
  std::string path;
};

}  // namespace jc::demo
