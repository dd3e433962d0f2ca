#pragma once
// A tiny logging hook for the code without Qt (common, link): lines go to a
// sink the program sets at start-up, and nowhere when none is set.

#include <string>

enum class TLogLevel { Debug, Info, Warning };

// `area` names the folder the line comes from ("link", "common").
using TLogSink = void (*)(const char* area, TLogLevel level, const std::string& text);

// Safe to call from any thread; nullptr drops every later line.
void SetLogSink(TLogSink sink);

void LogLine(const char* area, TLogLevel level, const std::string& text);
inline void LogDebug(const char* area, const std::string& text) { LogLine(area, TLogLevel::Debug, text); }
inline void LogInfo(const char* area, const std::string& text) { LogLine(area, TLogLevel::Info, text); }
inline void LogWarning(const char* area, const std::string& text) { LogLine(area, TLogLevel::Warning, text); }
