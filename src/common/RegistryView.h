#pragma once
// A read-only view of a registry-like tree of keys, so that the serial port
// search can run on the machine's devices or on a made-up tree in tests.
// Paths use backslashes; a trailing backslash is ignored.

#include <optional>
#include <string>
#include <vector>

class IRegistryView {
public:
  virtual ~IRegistryView() = default;
  virtual bool KeyExists(const std::string& path) const = 0;
  virtual std::vector<std::string> SubKeyNames(const std::string& path) const = 0;
  // Value names in the order the tree lists them.
  virtual std::vector<std::string> ValueNames(const std::string& path) const = 0;
  virtual std::optional<std::string> ReadString(const std::string& path, const std::string& name) const = 0;
};

// A tree held in memory: the made-up one of tests and the one built from the
// machine's serial devices.
class TMemoryRegistry : public IRegistryView {
public:
  void AddKey(const std::string& path);
  void SetString(const std::string& path, const std::string& name, const std::string& value);

  bool KeyExists(const std::string& path) const override;
  std::vector<std::string> SubKeyNames(const std::string& path) const override;
  std::vector<std::string> ValueNames(const std::string& path) const override;
  std::optional<std::string> ReadString(const std::string& path, const std::string& name) const override;

private:
  struct TKey {
    std::string Path;  // normalised, no trailing backslash
    std::vector<std::pair<std::string, std::string>> Values;
  };
  std::vector<TKey> Keys;  // in insertion order
};
