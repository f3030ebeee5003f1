#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "platform/browser/script_runner.h"

// What the program and its script helper process say to each other over the
// helper's standard input and output. Every field is a frame: its length in
// decimal digits, a line feed, then that many bytes. Texts travel as UTF-8.
//
//   request:  count, then (name, text) for each script, in page order
//   answer:   "ok", the network, count, then (name, value) for each global
//             or "error", the network, then the reason
//   (the network: "own-network", or "shared-network" when the helper could
//   not leave the system's network)
namespace script_host_protocol {

QByteArray encodeRequest(const QList<script_runner::Source>& sources);
// Nothing when the bytes are not a whole, well-formed request.
std::optional<QList<script_runner::Source>> decodeRequest(const QByteArray& bytes);

QByteArray encodeAnswer(const script_runner::RunResult& result);
// Nothing when the bytes are not a whole, well-formed answer.
std::optional<script_runner::RunResult> decodeAnswer(const QByteArray& bytes);

}  // namespace script_host_protocol
