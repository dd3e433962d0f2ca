/*
 * Formats a board's description as text lines: identity, firmware and application versions, the
 * download date, then values read from fixed offsets of the configuration record. The date
 * formatter is passed in, with ItalianShortDate as the fallback that needs no locale.
 */
#include "transfer/ConfigReport.h"

#include <cstdio>

#include "common/Ut.h"

namespace {

std::string Number(unsigned value) { return std::to_string(value); }

unsigned Bit(std::uint8_t byte, int bit) { return (byte >> bit) & 1u; }

}  // namespace

// Returns "-----" when DecodeDateTime rejects the value; otherwise day 7, month 3, year 2014 gives
// "07/03/2014".
std::string ItalianShortDate(TDateTime t) {
  TDateParts parts;
  if (!DecodeDateTime(t, parts)) return "-----";
  char text[32];
  std::snprintf(text, sizeof text, "%.2d/%.2d/%.4d", parts.Day, parts.Month, parts.Year);
  return text;
}

std::vector<std::string> BuildConfigurationReport(const std::string& note, const TDeviceIdentity& identity,
                                                  std::uint32_t firmwareVersion, const TVersionBlock& versions,
                                                  const TDeviceConfig& configuration,
                                                  const TShortDateText& shortDate) {
  const auto& cfg = configuration.Bytes;
  // Reads a 16-bit value at a record offset through devbytes::GetU16, widened to unsigned for
  // Number.
  auto cfg16 = [&cfg](std::size_t at) { return static_cast<unsigned>(devbytes::GetU16(&cfg[at])); };

  std::vector<std::string> lines;
  if (!note.empty()) lines.push_back(note);
  lines.push_back("");
  lines.push_back(std::string(80, '-'));
  lines.push_back("Configurazione della scheda " + IdentityToText(identity));
  lines.push_back("Firmware version:  " + VersionToText(firmwareVersion));
  lines.push_back("Versione Applicativo: " + VersionToText(versions.ApplicationVersion()));
  lines.push_back("Versione compilatore: " + VersionToText(versions.CompilerVersion()));
  lines.push_back("Data di Download: " + shortDate(SecondsToDateTime(versions.DownloadDate())));
  lines.push_back("");
  lines.push_back("Configurazione del sensore");
  lines.push_back("Livello canale Hf: " + Number(cfg[1]));
  lines.push_back("Livello canale Lf: " + Number(cfg[0]));
  lines.push_back("");
  lines.push_back("  Livello Sic.: " + Number(cfg[31]));
  lines.push_back("            Rt: " + Number(cfg16(37)));
  lines.push_back("     Rt v. min: " + Number(cfg16(39)));
  lines.push_back("     Rt v. max: " + Number(cfg16(41)));
  // Single bits of record byte 32: bit 2 gives the Sim Arm line and bit 6 the Arm Timer line, each
  // shown as 0 or 1.
  lines.push_back("       Sim Arm: " + Number(Bit(cfg[32], 2)));
  lines.push_back("     Arm Timer: " + Number(Bit(cfg[32], 6)));
  return lines;
}
