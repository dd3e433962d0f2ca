/*
 * Stores keys as a flat list of normalised backslash paths in insertion order, each with its own
 * name-value pairs. Every lookup scans the whole list and compares names without regard to case.
 * Parent and child relations come from the path text, cut at the last backslash. AddKey creates
 * missing ancestors first, so every level can be listed. The root is the empty path.
 */
#include "common/RegistryView.h"

#include <algorithm>
#include <cctype>

namespace {

// Key paths: no leading, trailing or doubled backslashes.
std::string NormalisePath(const std::string& path) {
  std::string result;
  for (char c : path) {
    // Skips a leading backslash and any backslash that follows another. For example, "\\A\\\\B\\"
    // becomes "A\\B" after the trailing backslash is dropped.
    if (c == '\\' && (result.empty() || result.back() == '\\')) continue;
    result += c;
  }
  if (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}

// Key and value names compare without regard to letter case, as in the Windows registry.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string ParentOf(const std::string& normalised) {
  auto cut = normalised.rfind('\\');
  return cut == std::string::npos ? std::string() : normalised.substr(0, cut);
}

std::string LastComponent(const std::string& normalised) {
  auto cut = normalised.rfind('\\');
  return cut == std::string::npos ? normalised : normalised.substr(cut + 1);
}

}  // namespace

void TMemoryRegistry::AddKey(const std::string& path) {
  std::string key = NormalisePath(path);
  if (key.empty() || KeyExists(key)) return;
  // Parents are added before the child. For "A\\B\\C", the order is A, then A\\B, then A\\B\\C.
  AddKey(ParentOf(key));
  Keys.push_back(TKey{key, {}});
}

void TMemoryRegistry::SetString(const std::string& path, const std::string& name, const std::string& value) {
  // Creating the key first means the loop below always finds it.
  AddKey(path);
  std::string key = NormalisePath(path);
  for (TKey& k : Keys) {
    if (!SameName(k.Path, key)) continue;
    for (auto& entry : k.Values) {
      // A name that is already present keeps its first spelling and position; only the value
      // changes.
      if (SameName(entry.first, name)) {
        entry.second = value;
        return;
      }
    }
    k.Values.emplace_back(name, value);
    return;
  }
}

bool TMemoryRegistry::KeyExists(const std::string& path) const {
  std::string key = NormalisePath(path);
  if (key.empty()) return true;  // the root
  return std::any_of(Keys.begin(), Keys.end(), [&](const TKey& k) { return SameName(k.Path, key); });
}

std::vector<std::string> TMemoryRegistry::SubKeyNames(const std::string& path) const {
  std::string key = NormalisePath(path);
  std::vector<std::string> names;
  for (const TKey& k : Keys) {
    // Top-level keys have "" as their parent, so listing the root "" returns them.
    if (SameName(ParentOf(k.Path), key)) names.push_back(LastComponent(k.Path));
  }
  return names;
}

std::vector<std::string> TMemoryRegistry::ValueNames(const std::string& path) const {
  std::string key = NormalisePath(path);
  std::vector<std::string> names;
  for (const TKey& k : Keys) {
    if (!SameName(k.Path, key)) continue;
    for (const auto& entry : k.Values) names.push_back(entry.first);
  }
  return names;
}

std::optional<std::string> TMemoryRegistry::ReadString(const std::string& path, const std::string& name) const {
  std::string key = NormalisePath(path);
  for (const TKey& k : Keys) {
    if (!SameName(k.Path, key)) continue;
    for (const auto& entry : k.Values) {
      if (SameName(entry.first, name)) return entry.second;
    }
  }
  // Returns nullopt both for a missing key and for a missing name.
  return std::nullopt;
}
