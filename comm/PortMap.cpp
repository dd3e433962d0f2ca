/*
 * Builds the numbered COMn serial-port list from three sources and keeps numbering stable in a map
 * file. Built-in ttyS UARTs take their index plus one, other hardware or Bluetooth ttys are
 * "adapters" numbered once and remembered by a stable key, and hand-written map lines link a
 * number to any absolute path. ListPortsLocked merges the three, and the map is rewritten
 * atomically only when a new adapter appears. Every public entry point takes MapMutex around
 * reading and writing the map, so concurrent listings cannot hand two adapters the same number.
 * Non-entry lines survive rewrites verbatim.
 */
#include "nci/PortMap.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace portmap {
namespace {

// The program and the library live in one process and may list at once.
std::mutex MapMutex;

// One line of the map file. Number 0 marks comments, blank lines and lines that do not parse;
// RenderLine writes these back unchanged.
struct MapLine {
  std::string Raw;  // kept verbatim when the line is not an entry
  int Number = 0;   // 0 = not an entry
  bool IsAdapter = false;
  // For an adapter this is the stable key without the leading '@'.
  std::string Target;  // adapter key or link path
  std::string Name;
};

struct MapFile {
  std::vector<MapLine> Lines;
};

// A line of only whitespace gives an empty string.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// Uses $HOME first, then the password database, and falls back to /tmp so a map path can always be
// formed.
std::string HomeDirectory() {
  std::string home = EnvText("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/tmp";
}

// Accepts "COM" in any case followed by digits only. For example "com12" gives 12, while "COM",
// "COM0" and "COM1a" give nothing. The check against MaxPortNumber inside the loop stops long
// digit runs before int can overflow.
std::optional<int> ParsePortName(const std::string& text) {
  if (text.size() < 4) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i]) return std::nullopt;
  int number = 0;
  for (std::size_t i = 3; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    number = number * 10 + (text[i] - '0');
    if (number > MaxPortNumber) return std::nullopt;
  }
  return number >= 1 ? std::optional<int>(number) : std::nullopt;
}

// For example "COM3 = @by-id/x | Adapter" gives Number 3, IsAdapter, Target "by-id/x" and Name
// "Adapter". Any line that is rejected keeps Number 0 and is only carried along as Raw.
MapLine ParseLine(const std::string& raw) {
  MapLine line;
  line.Raw = raw;
  const std::string text = Trim(raw);
  if (text.empty() || text[0] == '#') return line;
  const auto equals = text.find('=');
  if (equals == std::string::npos) return line;
  const auto number = ParsePortName(Trim(text.substr(0, equals)));
  if (!number) return line;
  std::string value = text.substr(equals + 1);
  // When there is no '|', substr(0, npos) takes the whole value and the name stays empty.
  const auto bar = value.find('|');
  std::string target = Trim(value.substr(0, bar));
  std::string name = bar == std::string::npos ? std::string() : Trim(value.substr(bar + 1));
  // A lone "@" has size 1, so it falls to the path check below and is dropped as a non-entry.
  if (target.size() > 1 && target[0] == '@') {
    line.IsAdapter = true;
    target.erase(0, 1);
  } else if (target.empty() || target[0] != '/') {
    return line;  // only absolute link paths are usable
  }
  line.Number = *number;
  line.Target = target;
  line.Name = name;
  return line;
}

// Entries are rebuilt in one fixed form, so spacing and letter case from hand edits are normalised
// on the next save.
std::string RenderLine(const MapLine& line) {
  if (line.Number == 0) return line.Raw;
  std::string text = "COM" + std::to_string(line.Number) + "=" + (line.IsAdapter ? "@" : "") + line.Target;
  if (!line.Name.empty()) text += "|" + line.Name;
  return text;
}

std::string ResolveMapPath(const SystemRoots& roots) { return roots.MapFile.empty() ? MapFilePath() : roots.MapFile; }

// A map that is no regular file (a FIFO would block every port lookup) is
// neither read nor replaced.
bool IsRegularOrAbsent(const std::string& path) {
  struct stat info {};
  // Any stat failure, such as a missing file, counts as absent and allows creating the map.
  return ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

// Far more than any machine's ports: a larger file is not a map of ours.
constexpr std::size_t MapLinesMax = 10000;

// A missing or unreadable file gives an empty map. Only the first MapLinesMax lines are kept, so a
// later save writes just those.
MapFile LoadMap(const std::string& path) {
  MapFile map;
  if (!IsRegularOrAbsent(path)) return map;
  std::ifstream in(path);
  std::string raw;
  while (map.Lines.size() < MapLinesMax && std::getline(in, raw)) map.Lines.push_back(ParseLine(raw));
  return map;
}

// Writes a temporary file in the same directory and renames it over the map. The rename stays
// within one filesystem, so readers see either the whole old file or the whole new one.
bool SaveMapAtomically(const std::string& path, const MapFile& map) {
  if (!IsRegularOrAbsent(path)) return false;
  std::error_code ec;
  const fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // The pid suffix keeps two processes saving at once from writing the same temporary file.
  const std::string temp = path + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!out) return false;
    // The file replaced keeps its mode (a shared map may be group-writable).
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) ::chmod(temp.c_str(), old.st_mode & 07777);
    // A header is written only when the first line is not already a comment, so repeated saves do
    // not stack headers.
    bool hasHeader = !map.Lines.empty() && map.Lines.front().Number == 0 && !map.Lines.front().Raw.empty() &&
                     map.Lines.front().Raw[0] == '#';
    if (!hasHeader) out << "# QR5 serial ports: COMn=/path|name (link) or COMn=@stable-name|name (USB adapter)\n";
    for (const auto& line : map.Lines) out << RenderLine(line) << '\n';
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      return false;
    }
  }
  // On a failed rename the old map stays in place and the temporary file is removed.
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return Trim(line);
}

// A "device" entry under the sysfs tty class means a driver with hardware behind it.
bool HasDevice(const fs::path& classEntry) {
  std::error_code ec;
  return fs::exists(classEntry / "device", ec);
}

// A built-in UART slot without a chip reports type 0.
bool IsRealUart(const fs::path& classEntry) {
  if (!HasDevice(classEntry)) return false;
  std::error_code ec;
  // A slot with no type file is counted as real.
  if (!fs::exists(classEntry / "type", ec)) return true;
  return ReadFirstLine(classEntry / "type") != "0";
}

// "ttyUSB0" with prefix "ttyUSB" gives 0. A bare prefix, any non-digit after it, or a value above
// 10000 gives nothing.
std::optional<int> NumberAfterPrefix(const std::string& name, const std::string& prefix) {
  if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) return std::nullopt;
  int number = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
    number = number * 10 + (name[i] - '0');
    if (number > 10000) return std::nullopt;
  }
  return number;
}

bool IsUsbTtyName(const std::string& name) {
  return NumberAfterPrefix(name, "ttyUSB").has_value() || NumberAfterPrefix(name, "ttyACM").has_value();
}

// Bluetooth serial lines: their tty may have no device link while unconnected.
bool IsBluetoothTtyName(const std::string& name) { return NumberAfterPrefix(name, "rfcomm").has_value(); }

// Every tty a serial line may be on, other than the built-in ttyS slots: a
// driver with hardware behind it (USB, on-board UARTs such as ttyAMA, other
// vendors' adapters) or Bluetooth. Virtual consoles are no serial lines.
bool IsOtherSerialTty(const SystemRoots& roots, const std::string& name) {
  // ttyS names belong to BuiltInPorts. "tty" followed by digits only matches virtual consoles,
  // because "ttyS0" or "ttyUSB0" has a letter after "tty".
  if (NumberAfterPrefix(name, "ttyS").has_value() || NumberAfterPrefix(name, "tty").has_value()) return false;
  if (IsBluetoothTtyName(name)) return true;
  return HasDevice(fs::path(roots.Sys) / "class" / "tty" / name);
}

// A missing directory yields an empty list through ec. Sorting fixes the order in which new
// adapters receive numbers.
std::vector<std::string> SortedTtyNames(const SystemRoots& roots) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(roots.Sys) / "class" / "tty", ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Only the link target's file name is compared. When several links match, the alphabetically first
// one is returned, so the key stays the same between runs.
std::optional<std::string> LinkNamePointingTo(const fs::path& folder, const std::string& ttyName) {
  std::error_code ec;
  std::vector<std::string> matches;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::error_code linkEc;
    const fs::path target = fs::read_symlink(entry.path(), linkEc);
    if (!linkEc && target.filename() == ttyName) matches.push_back(entry.path().filename().string());
  }
  if (matches.empty()) return std::nullopt;
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

// by-id survives replugging into another socket, by-path survives a second
// identical adapter; the bare tty name is the last resort.
std::string StableKeyFor(const SystemRoots& roots, const std::string& ttyName) {
  const fs::path serial = fs::path(roots.Dev) / "serial";
  if (auto id = LinkNamePointingTo(serial / "by-id", ttyName)) return "by-id/" + *id;
  if (auto path = LinkNamePointingTo(serial / "by-path", ttyName)) return "by-path/" + *path;
  return "tty/" + ttyName;
}

// Walks up from the canonical sysfs device folder and takes the first non-empty "product" or
// "manufacturer", e.g. "FT232R USB UART (ttyUSB0)". The fallback texts are fixed strings.
std::string DeviceFriendlyName(const SystemRoots& roots, const std::string& ttyName) {
  std::error_code ec;
  const fs::path sysRoot = fs::weakly_canonical(roots.Sys, ec);
  fs::path folder = fs::canonical(fs::path(roots.Sys) / "class" / "tty" / ttyName / "device", ec);
  std::string label;
  // Stops at the sysfs root, the filesystem root, or the first resolution error.
  while (!ec && !folder.empty() && folder != sysRoot && folder != folder.root_path()) {
    for (const char* file : {"product", "manufacturer"}) {
      std::error_code existsEc;
      if (fs::exists(folder / file, existsEc)) {
        label = ReadFirstLine(folder / file);
        if (!label.empty()) return label + " (" + ttyName + ")";
      }
    }
    folder = folder.parent_path();
  }
  if (IsUsbTtyName(ttyName)) return "Porta seriale USB (" + ttyName + ")";
  if (IsBluetoothTtyName(ttyName)) return "Porta seriale Bluetooth (" + ttyName + ")";
  return "Porta seriale (" + ttyName + ")";
}

std::set<int> NumbersInMap(const MapFile& map) {
  std::set<int> used;
  for (const auto& line : map.Lines)
    if (line.Number != 0) used.insert(line.Number);
  return used;
}

const MapLine* FindAdapterLine(const MapFile& map, const std::string& key) {
  for (const auto& line : map.Lines)
    if (line.Number != 0 && line.IsAdapter && line.Target == key) return &line;
  return nullptr;
}

// Returns the first unused number from FirstAdapterNumber upward. If every number up to
// MaxPortNumber is used, MaxPortNumber is returned even though it is taken, so callers check used
// again. Example: with FirstAdapterNumber and the next number used, the result is
// FirstAdapterNumber + 2.
int LowestFreeNumber(const std::set<int>& used) {
  int number = FirstAdapterNumber;
  while (used.count(number) != 0 && number < MaxPortNumber) ++number;
  return number;
}

// ttyS0 becomes COM1 and ttyS4 becomes COM5; indexes whose number would exceed MaxPortNumber are
// skipped.
std::vector<PortEntry> BuiltInPorts(const SystemRoots& roots, const std::vector<std::string>& ttyNames) {
  std::vector<PortEntry> ports;
  for (const auto& name : ttyNames) {
    const auto index = NumberAfterPrefix(name, "ttyS");
    if (!index || *index + 1 > MaxPortNumber) continue;
    if (!IsRealUart(fs::path(roots.Sys) / "class" / "tty" / name)) continue;
    ports.push_back({*index + 1, (fs::path(roots.Dev) / name).string(), "Porta seriale (" + name + ")", name});
  }
  return ports;
}

// Numbers new adapters and records them in the map; true when the map changed.
bool AdapterPorts(const SystemRoots& roots, const std::vector<std::string>& ttyNames, MapFile& map,
                  std::set<int>& used, std::vector<PortEntry>& ports) {
  bool changed = false;
  for (const auto& name : ttyNames) {
    if (!IsOtherSerialTty(roots, name)) continue;
    const std::string key = StableKeyFor(roots, name);
    const std::string friendly = DeviceFriendlyName(roots, name);
    int number = 0;
    // A known key keeps its number even when the tty name changed after replugging.
    if (const MapLine* known = FindAdapterLine(map, key)) {
      number = known->Number;
    } else {
      number = LowestFreeNumber(used);
      if (used.count(number) != 0) continue;  // every number taken
      MapLine line;
      line.Number = number;
      line.IsAdapter = true;
      line.Target = key;
      // Stores the friendly name without its " (ttyUSB0)" suffix, because the tty name can differ
      // next time.
      line.Name = friendly.substr(0, friendly.rfind(" ("));
      map.Lines.push_back(line);
      changed = true;
    }
    // Marking the number used makes the next new adapter in this loop take a different one.
    used.insert(number);
    ports.push_back({number, (fs::path(roots.Dev) / name).string(), friendly, key});
  }
  return changed;
}

// Links whose path does not exist right now are left out of the list but stay in the map.
std::vector<PortEntry> LinkPorts(const MapFile& map) {
  std::vector<PortEntry> ports;
  for (const auto& line : map.Lines) {
    if (line.Number == 0 || line.IsAdapter) continue;
    std::error_code ec;
    if (!fs::exists(line.Target, ec)) continue;
    ports.push_back({line.Number, line.Target, line.Name.empty() ? line.Target : line.Name, "link:" + line.Target});
  }
  return ports;
}

// The caller must hold MapMutex; this may rewrite the map.
std::vector<PortEntry> ListPortsLocked(const SystemRoots& roots) {
  const std::string mapPath = ResolveMapPath(roots);
  MapFile map = LoadMap(mapPath);
  const auto ttyNames = SortedTtyNames(roots);

  std::vector<PortEntry> builtIns = BuiltInPorts(roots, ttyNames);
  std::set<int> used = NumbersInMap(map);
  for (const auto& port : builtIns) used.insert(port.Number);

  std::vector<PortEntry> adapters;
  // The list is returned whether or not the save succeeds.
  if (AdapterPorts(roots, ttyNames, map, used, adapters)) SaveMapAtomically(mapPath, map);

  // A link written by hand over another port's number wins: it was asked for.
  std::map<int, PortEntry> byNumber;
  // Later assignments overwrite earlier ones, so for one number a link beats an adapter and an
  // adapter beats a built-in.
  for (auto* group : {&builtIns, &adapters})
    for (auto& port : *group) byNumber[port.Number] = port;
  for (auto& port : LinkPorts(map)) byNumber[port.Number] = port;

  std::vector<PortEntry> ports;
  // std::map iterates by key, so the result is sorted by port number.
  for (auto& [number, port] : byNumber) ports.push_back(port);
  return ports;
}

}  // namespace

// Order is $QR5_PORTMAP, then an absolute $XDG_CONFIG_HOME, then the home directory. A relative
// XDG_CONFIG_HOME is ignored.
std::string MapFilePath() {
  const std::string explicitPath = EnvText("QR5_PORTMAP");
  if (!explicitPath.empty()) return explicitPath;
  const std::string configHome = EnvText("XDG_CONFIG_HOME");
  if (!configHome.empty() && configHome[0] == '/') return configHome + "/NEVO/serial-ports";
  return HomeDirectory() + "/.config/NEVO/serial-ports";
}

std::vector<PortEntry> ListPorts(const SystemRoots& roots) {
  std::lock_guard<std::mutex> lock(MapMutex);
  return ListPortsLocked(roots);
}

// Runs a full listing, so it may also record new adapters in the map.
std::optional<PortEntry> FindPort(int number, const SystemRoots& roots) {
  for (auto& port : ListPorts(roots))
    if (port.Number == number) return port;
  return std::nullopt;
}

// Reads only the map without scanning sysfs. An adapter therefore gets an empty Device, because
// its current tty is unknown; the first line with that number is used.
std::optional<PortEntry> FindRememberedPort(int number, const SystemRoots& roots) {
  std::lock_guard<std::mutex> lock(MapMutex);
  const MapFile map = LoadMap(ResolveMapPath(roots));
  for (const auto& line : map.Lines) {
    if (line.Number != number) continue;
    std::string name = line.Name.empty() ? line.Target : line.Name;
    if (line.IsAdapter) return PortEntry{number, {}, name, line.Target};
    return PortEntry{number, line.Target, name, "link:" + line.Target};
  }
  return std::nullopt;
}

// Rejects numbers out of range, relative paths, and text holding '|' or line breaks that would
// break the line format. A built-in number or an adapter entry also rejects the call. An existing
// link with that number is replaced in place.
bool AddLink(int number, const std::string& path, const std::string& friendlyName, const SystemRoots& roots) {
  if (number < 1 || number > MaxPortNumber) return false;
  if (path.empty() || path[0] != '/' || path.find_first_of("|\r\n") != std::string::npos) return false;
  if (friendlyName.find_first_of("\r\n") != std::string::npos) return false;

  std::lock_guard<std::mutex> lock(MapMutex);
  for (const auto& port : BuiltInPorts(roots, SortedTtyNames(roots)))
    if (port.Number == number) return false;

  const std::string mapPath = ResolveMapPath(roots);
  MapFile map = LoadMap(mapPath);
  MapLine* existing = nullptr;
  for (auto& line : map.Lines) {
    if (line.Number != number) continue;
    if (line.IsAdapter) return false;
    existing = &line;
  }
  MapLine link;
  link.Number = number;
  link.Target = path;
  link.Name = Trim(friendlyName);
  if (existing != nullptr)
    *existing = link;
  else
    map.Lines.push_back(link);
  return SaveMapAtomically(mapPath, map);
}

AddOutcome AddDevice(const std::string& path, const std::string& friendlyName, const SystemRoots& roots) {
  std::error_code ec;
  // A relative path is resolved against the working directory and normalised, so that the stored
  // text is absolute.
  const fs::path absolute = path.empty() ? fs::path() : fs::absolute(path, ec).lexically_normal();
  struct stat info {};
  // Also a symlink whose device went away.
  if (absolute.empty() || ::stat(absolute.c_str(), &info) != 0) return {AddResult::Missing};
  if (!S_ISCHR(info.st_mode)) return {AddResult::NotCharacterDevice};
  const std::string text = absolute.string();
  const std::string name = Trim(friendlyName);
  if (text.find_first_of("|\r\n") != std::string::npos || name.find_first_of("\r\n") != std::string::npos)
    return {AddResult::BadText};

  std::lock_guard<std::mutex> lock(MapMutex);
  // When canonicalisation fails, ec stays set and only the literal path comparison below is used.
  const fs::path device = fs::canonical(absolute, ec);
  // This listing may already have saved newly found adapters, which is why the map is reloaded
  // afterwards.
  const std::vector<PortEntry> ports = ListPortsLocked(roots);
  for (const auto& port : ports) {
    std::error_code portEc;
    if (port.Device == text || (!ec && fs::weakly_canonical(port.Device, portEc) == device))
      return {AddResult::Known, port.Number};
  }
  const std::string mapPath = ResolveMapPath(roots);
  MapFile map = LoadMap(mapPath);  // as ListPortsLocked left it
  std::set<int> used = NumbersInMap(map);
  for (const auto& port : ports) used.insert(port.Number);
  for (const auto& port : BuiltInPorts(roots, SortedTtyNames(roots))) used.insert(port.Number);
  const int number = LowestFreeNumber(used);
  // LowestFreeNumber returned a taken number, meaning every number is in use.
  if (used.count(number) != 0) return {AddResult::NoFreeNumber};
  MapLine link;
  link.Number = number;
  link.Target = text;
  link.Name = name;
  map.Lines.push_back(link);
  if (!SaveMapAtomically(mapPath, map)) return {AddResult::CannotWrite};
  return {AddResult::Added, number};
}

// These overloads use default SystemRoots, i.e. the real system folders.
std::vector<PortEntry> ListPorts() { return ListPorts(SystemRoots{}); }
AddOutcome AddDevice(const std::string& path, const std::string& friendlyName) {
  return AddDevice(path, friendlyName, SystemRoots{});
}
std::optional<PortEntry> FindPort(int number) { return FindPort(number, SystemRoots{}); }
bool AddLink(int number, const std::string& path, const std::string& friendlyName) {
  return AddLink(number, path, friendlyName, SystemRoots{});
}
std::optional<PortEntry> FindRememberedPort(int number) { return FindRememberedPort(number, SystemRoots{}); }

}  // namespace portmap
