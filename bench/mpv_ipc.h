#pragma once

#include <string>
#include <vector>

// The mpv program's JSON IPC socket (--input-ipc-server), one connection per call.

// An integer property; -1 when mpv does not answer or the property has no number.
long long askMpv(const std::string& socketPath, const char* property);

// A property's value as mpv's JSON has it ("true", "2.5", "\"text\""); empty when mpv does not
// answer or has no value.
std::string askMpvJson(const std::string& socketPath, const char* property);

// Sends a command (its words, e.g. {"loadfile", url}); false when mpv did not take it.
bool tellMpv(const std::string& socketPath, const std::vector<std::string>& words);
